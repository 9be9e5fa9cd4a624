#include "shots/markup/Annotation.h"

#include <algorithm>
#include <cmath>

QRectF spannedRect(QPointF a, QPointF b)
{
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

QRectF Annotation::rect() const
{
    return spannedRect(from, to);
}

void Annotation::move(QPointF delta)
{
    from += delta;
    to += delta;
    for (QPointF& point : points)
        point += delta;
}
