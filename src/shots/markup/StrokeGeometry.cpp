/*
 * Computes stroke and arrow shapes as plain points and paths, leaving the drawing to the caller.
 * The functions share no state and do not call one another, so a caller may average points first
 * and then pass them on to become a path. Input too short to draw gives an empty path or nullopt.
 */
#include "shots/markup/StrokeGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace StrokeGeometry {

qreal distance(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const qreal lengthSquared = QPointF::dotProduct(d, d);
    // Without this exit the division below would be 0 / 0.
    if (lengthSquared == 0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    // The clamp keeps the nearest point on the segment: for a = (0, 0), b = (10, 0), p = (13, 4),
    // t is 1.3, becomes 1, and the distance is 5.
    const qreal t = std::clamp(QPointF::dotProduct(p - a, d) / lengthSquared, 0.0, 1.0);
    const QPointF nearest = a + t * d;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

QList<QPointF> averaged(const QList<QPointF>& points)
{
    QList<QPointF> result = points;
    // Sums read `points`, not `result`, so averaged neighbours never feed into later means. Fewer
    // than five points come back unchanged.
    for (qsizetype i = 2; i < points.size() - 2; ++i) {
        QPointF sum;
        for (qsizetype k = i - 2; k <= i + 2; ++k)
            sum += points[k];
        result[i] = sum / 5.0;
    }
    return result;
}

QPainterPath strokePath(const QList<QPointF>& points, bool isSmooth)
{
    QPainterPath path;
    if (points.size() < 2)
        return path;
    path.moveTo(points.first());
    if (isSmooth) {
        // Each curve ends at a midpoint with the next one's control point straight ahead, so the
        // joins have no corner.
        for (qsizetype i = 1; i <= points.size() - 2; ++i)
            path.quadTo(points[i], (points[i] + points[i + 1]) / 2.0);
        path.lineTo(points.last());
    } else {
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
    }
    return path;
}

std::optional<ArrowShape> arrowShape(QPointF from, QPointF to, qreal width, int style)
{
    const QPointF d = to - from;
    const qreal length = std::hypot(d.x(), d.y());
    if (length <= 1)
        return std::nullopt;
    ArrowShape shape;
    // The length caps the head on short arrows: width 4 gives 24 at length 100, but 16 at length
    // 50.
    const qreal h = std::min(6 * width, 0.32 * length);
    const qreal theta = std::atan2(d.y(), d.x());
    const QPointF e(std::cos(theta), std::sin(theta));
    const auto head = [h](QPointF tip, qreal angle, QPointF& p1, QPointF& p2) {
        constexpr qreal spread = std::numbers::pi / 7;
        p1 = tip - h * QPointF(std::cos(angle - spread), std::sin(angle - spread));
        p2 = tip - h * QPointF(std::cos(angle + spread), std::sin(angle + spread));
    };
    shape.headLength = h;
    shape.tip = to;
    head(to, theta, shape.p1, shape.p2);
    switch (style) {
    case 1:
        shape.shaftStart = from;
        shape.shaftEnd = to;
        shape.isOpenHead = true;
        break;
    case 2:
        shape.shaftStart = from + 0.75 * h * e;
        // The head's back edge lies about 0.9 h behind the tip, so a shaft ending at 0.75 h stops
        // inside the head.
        shape.shaftEnd = to - 0.75 * h * e;
        shape.hasTailHead = true;
        shape.tailTip = from;
        head(from, theta + std::numbers::pi, shape.tailP1, shape.tailP2);
        break;
    default:
        shape.shaftStart = from;
        shape.shaftEnd = to - 0.75 * h * e;
        break;
    }
    return shape;
}

} // namespace StrokeGeometry
