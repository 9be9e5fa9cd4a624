#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

// The text forms in which rectangles and points are stored in the preferences:
// "{{x, y}, {w, h}}" and "{x, y}". Reading is lenient: the numbers are taken in order
// wherever they stand, missing ones read as 0, and text without numbers gives an empty
// rectangle or the origin.
namespace GeometryString {

QString fromRect(const QRectF& rect);
QRectF toRect(const QString& text);
QString fromPoint(const QPointF& point);
QPointF toPoint(const QString& text);

} // namespace GeometryString
