#pragma once

#include <QIcon>
#include <QSizeF>

#include <functional>

class QPainter;

// An icon drawn in code at whatever size and pixel density it is asked for, so it stays sharp
// on every screen. The drawing gets a painter in logical units (y down) over `size`; when the
// icon is asked for another size it is scaled to fit and centred.
namespace DrawnIcon {

// `mode` tells a highlighted or disabled item from a resting one.
using Drawing = std::function<void(QPainter& painter, QIcon::Mode mode)>;

QIcon make(QSizeF size, Drawing drawing);

} // namespace DrawnIcon
