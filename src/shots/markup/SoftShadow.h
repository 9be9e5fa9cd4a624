#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

// A blurred drop shadow under a shape, for a painter that has no shadows of its own: the
// shape is drawn into an offscreen alpha mask at the painter's device resolution (reduced
// where the blur is wide, since a soft shadow carries no fine detail), blurred, tinted, and
// composited at the offset under whatever is drawn next.
namespace SoftShadow {

// `bounds` is where `drawShape` paints, in the painter's current coordinates; the radius and
// the offset are in those coordinates too, so the shadow keeps its proportion at any zoom.
// `drawShape` receives a painter already mapped like `painter`; only the alpha of what it
// draws counts. Call before drawing the shape itself.
void paint(QPainter& painter, const QRectF& bounds, qreal blurRadius, QPointF offset, const QColor& color,
    const std::function<void(QPainter&)>& drawShape);

// A finished shadow in the painter's device pixels, to draw now or again later with the same
// painter mapping.
struct Sprite {
    QImage image; // premultiplied, tinted; null when nothing of it lands on the device
    QPoint topLeft;
};
// `paint` in two steps: make the shadow, then composite it.
Sprite make(QPainter& painter, const QRectF& bounds, qreal blurRadius, QPointF offset, const QColor& color,
    const std::function<void(QPainter&)>& drawShape);
void draw(QPainter& painter, const Sprite& sprite);

// Blurs the alpha channel of a premultiplied ARGB image in place with three box passes,
// close to a Gaussian of this standard deviation in pixels.
void blurAlpha(QImage& image, qreal sigma);

} // namespace SoftShadow
