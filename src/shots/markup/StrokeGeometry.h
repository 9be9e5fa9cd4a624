#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>

#include <optional>

// Pure geometry of strokes and arrows, in image coordinates.
namespace StrokeGeometry {

// Distance from p to the segment a–b (to a when the segment has no length).
qreal distance(QPointF p, QPointF a, QPointF b);

// Five-point moving average: every point with 2 ≤ i < count − 2 becomes the mean of points
// i − 2 to i + 2; the first two and the last two stay.
QList<QPointF> averaged(const QList<QPointF>& points);

// The path through a stroke's points: straight lines, or with `isSmooth` a quadratic curve to
// the midpoint of every pair of inner points (the point as control) and a line to the last
// point. Empty for fewer than 2 points.
QPainterPath strokePath(const QList<QPointF>& points, bool isSmooth);

// The parts of an arrow from `from` to `to` drawn with line width w and head style `style`.
struct ArrowShape {
    QPointF shaftStart, shaftEnd;
    qreal headLength = 0;
    // Each head is P1 → tip → P2.
    QPointF tip, p1, p2;
    bool isOpenHead = false;
    bool hasTailHead = false;
    QPointF tailTip, tailP1, tailP2;
};

// Nothing for an arrow of length 1 or less.
std::optional<ArrowShape> arrowShape(QPointF from, QPointF to, qreal width, int style);

} // namespace StrokeGeometry
