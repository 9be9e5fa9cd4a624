/*
 * Keeps a drag's start and current point and derives the rectangle from them on demand, so a
 * change of modifiers reshapes it without a new pointer position.
 */
#include "capture/SelectionModel.h"

#include <algorithm>
#include <cmath>

SelectionModel::SelectionModel(QSizeF bounds)
    : area(bounds)
{
}

void SelectionModel::press(QPointF point)
{
    start = point;
    current = point;
    dragging = true;
}

QPointF SelectionModel::follow(QPointF point)
{
    const QPointF held(std::clamp(point.x(), 0.0, area.width()), std::clamp(point.y(), 0.0, area.height()));
    if (dragging) {
        // The start shifts by the same step as the pointer, so this must run before current is
        // overwritten. The start itself is not held inside the bounds.
        if (moving && start && current)
            *start += held - *current;
        current = held;
    }
    return held;
}

void SelectionModel::setModifiers(bool squareHeld, bool fromCenterHeld)
{
    square = squareHeld;
    fromCenter = fromCenterHeld;
}

QRectF SelectionModel::selection() const
{
    if (!start || !current)
        return QRectF();
    QPointF d = *current - *start;
    // The longer side wins and each direction is kept: (30, -12) becomes (30, -30).
    if (square) {
        const double m = std::max(std::abs(d.x()), std::abs(d.y()));
        d = QPointF(d.x() < 0 ? -m : m, d.y() < 0 ? -m : m);
    }
    if (fromCenter) {
        const QPointF half(std::abs(d.x()), std::abs(d.y()));
        return QRectF(*start - half, QSizeF(2 * half.x(), 2 * half.y()));
    }
    const QPointF end = *start + d;
    return QRectF(QPointF(std::min(start->x(), end.x()), std::min(start->y(), end.y())),
        QSizeF(std::abs(d.x()), std::abs(d.y())));
}

// The points survive the release, so selection() keeps returning the uncut rectangle until the
// next press.
std::optional<QRectF> SelectionModel::release()
{
    if (!dragging)
        return std::nullopt;
    dragging = false;
    moving = false;
    const QRectF clipped = selection().intersected(QRectF(QPointF(0, 0), area));
    if (clipped.width() < minimumSide || clipped.height() < minimumSide)
        return QRectF();
    return clipped;
}
