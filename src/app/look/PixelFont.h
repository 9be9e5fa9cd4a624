#pragma once

#include <QFont>

// The interface font at a size in pixels (a point at scale 1), so that the controls measure
// the same whatever DPI the X server reports. Sizes are taken to the nearest whole pixel.
namespace PixelFont {

QFont make(double pixels, QFont::Weight weight = QFont::Normal);

} // namespace PixelFont
