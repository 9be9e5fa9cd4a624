/*
 * Fills a rounded rectangle and strokes its border inside the bounds, leaving the painter's state
 * as it was.
 */
#include "app/look/LayerPaint.h"

#include <QPainter>

#include <algorithm>

namespace LayerPaint {

void draw(QPainter& painter, const QRectF& bounds, double radius, const QColor& fill, const QColor& border,
    double borderWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // At most half the shorter side: 6 on a 20 × 8 box becomes 4.
    const double r = std::min(radius, std::min(bounds.width(), bounds.height()) / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, r, r);
    if (borderWidth > 0 && border.alpha() > 0) {
        // A pen straddles its path, so the path moves in by half the width: radius 6 with border 1
        // is stroked at 5.5.
        const double half = borderWidth / 2;
        painter.setPen(QPen(border, borderWidth));
        painter.setBrush(Qt::NoBrush);
        const double inner = std::max(0.0, r - half);
        painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), inner, inner);
    }
    painter.restore();
}

} // namespace LayerPaint
