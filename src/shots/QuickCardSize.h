#pragma once

#include <QSize>

#include <array>

// The size of a quick-access card for a shot: the width chosen by "quick.size", the height
// following the picture's proportions within limits, so that very wide and very tall shots
// still give a usable card. Pure arithmetic.
namespace QuickCardSize {

// Card widths in points, by "quick.size".
inline constexpr std::array<int, 5> widths {180, 220, 260, 320, 380};

// `sizeIndex` limited to 0…4 picks the width; the height is width × (pixel height ÷ pixel
// width, a width of 0 taken as 1) with the ratio limited to 0.35…1.2, to the nearest whole
// number (halves away from zero).
QSize of(const QSize& pixels, long long sizeIndex);

} // namespace QuickCardSize
