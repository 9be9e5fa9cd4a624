#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

// Where the parts of the selection view go. Rectangles are in the view's own coordinates
// (points, origin at its screen's lower-left corner, y up) unless said otherwise; `origin` is
// that corner in desktop coordinates. Pure arithmetic; any thread.
namespace SelectionGeometry {

inline constexpr double loupeSide = 132;
inline constexpr int loupePixels = 11;
inline constexpr double loupeCell = loupeSide / loupePixels; // 12
inline constexpr double loupeGap = 24;

// "W × H": the selection's size in whole points, truncated.
QString sizeText(const QRectF& selection);

// The size label's box: 8 pt above the selection, 20 wider and 10 higher than its text; below
// the selection when its top would leave the view.
QRectF labelBox(const QRectF& selection, QSizeF textSize, double viewHeight);

// The loupe's square, 24 pt right of and above the pointer `p`; left of it when it would pass
// the right edge of the screen picture `shotFrame` (desktop coordinates), and then below it
// when it would pass its top.
QRectF loupeBox(QPointF p, QPointF origin, const QRectF& shotFrame);

// The image pixel under `p` (column, row; row 0 at the top) of a picture of `shotFrame`.
QPoint loupePixel(QPointF p, QPointF origin, const QRectF& shotFrame, double scale);

// The 11 × 11 block of pixels around `pixel` that the loupe enlarges, cut to the image, and
// where the cut block starts in the 11 × 11 grid (so a block cut at the edge keeps its place).
struct LoupeBlock {
    QRect source;    // image pixels; empty when the block lies wholly outside
    QPoint gridCell; // the grid cell (column, row from the top) of source's top-left pixel
};
LoupeBlock loupeBlock(QPoint pixel, QSize imageSize);

// Rectangles between the view's y-up space and a widget's y-down space of the same height.
QRectF flipped(const QRectF& rect, double viewHeight);
QPointF flipped(QPointF point, double viewHeight);

} // namespace SelectionGeometry
