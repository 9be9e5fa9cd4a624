#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

// Sizes derived from the screenshot's size, so that marks keep their proportion to the
// picture at any resolution, above a lower bound for small pictures.
namespace MarkMetrics {

// u = max(min(W, H) / 180, 2): the unit of line widths, shadows and spotlight corners.
qreal unit(QSizeF imageSize);
// lw = u × weight.
qreal lineWidth(QSizeF imageSize, qreal weight);
// T = max(min(W, H) / 26, 13): the text unit.
qreal textUnit(QSizeF imageSize);
// The type size of a text mark or counter: T × √weight.
qreal typeSize(QSizeF imageSize, qreal weight);

enum class Face { semibold, bold };

// The system font of this size in image pixels.
QFont font(qreal size, Face face);
// The measured size of one line of text in that font: advance width by line height.
QSizeF textSize(const QString& text, qreal size, Face face);

} // namespace MarkMetrics
