/*
 * Places the size label and the loupe, and picks the image pixels the loupe shows, all from the
 * values passed in.
 */
#include "capture/SelectionGeometry.h"

#include <cmath>

namespace SelectionGeometry {

QString sizeText(const QRectF& selection)
{
    return QStringLiteral("%1 × %2").arg(int(selection.width())).arg(int(selection.height()));
}

// A selection at y 100 and 50 high puts the label at y 158; if the label's top would pass
// viewHeight, it goes 8 below the selection instead.
QRectF labelBox(const QRectF& selection, QSizeF textSize, double viewHeight)
{
    const double width = textSize.width() + 20;
    const double height = textSize.height() + 10;
    double y = selection.y() + selection.height() + 8;
    if (y + height > viewHeight)
        y = selection.y() - height - 8;
    return QRectF(selection.x(), y, width, height);
}

QRectF loupeBox(QPointF p, QPointF origin, const QRectF& shotFrame)
{
    double x = p.x() + loupeGap;
    double y = p.y() + loupeGap;
    if (origin.x() + x + loupeSide > shotFrame.x() + shotFrame.width())
        x = p.x() - loupeGap - loupeSide;
    if (origin.y() + y + loupeSide > shotFrame.y() + shotFrame.height())
        y = p.y() - loupeGap - loupeSide;
    return QRectF(x, y, loupeSide, loupeSide);
}

QPoint loupePixel(QPointF p, QPointF origin, const QRectF& shotFrame, double scale)
{
    // Rounding down rather than casting keeps a point just left of the picture at column -1
    // instead of 0.
    const double column = std::floor((p.x() + origin.x() - shotFrame.x()) * scale);
    const double row = std::floor((shotFrame.y() + shotFrame.height() - p.y() - origin.y()) * scale);
    return QPoint(int(column), int(row));
}

// For pixel (2, 3) the grid starts at (-3, -2). Cut to the image, the source starts at (0, 0), and
// gridCell is (3, 2), so the pointer's pixel stays in the middle cell.
LoupeBlock loupeBlock(QPoint pixel, QSize imageSize)
{
    const int half = loupePixels / 2;
    const QRect grid(pixel.x() - half, pixel.y() - half, loupePixels, loupePixels);
    const QRect source = grid.intersected(QRect(QPoint(0, 0), imageSize));
    if (source.isEmpty())
        return {};
    return {source, source.topLeft() - grid.topLeft()};
}

QRectF flipped(const QRectF& rect, double viewHeight)
{
    return QRectF(rect.x(), viewHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

QPointF flipped(QPointF point, double viewHeight)
{
    return QPointF(point.x(), viewHeight - point.y());
}

} // namespace SelectionGeometry
