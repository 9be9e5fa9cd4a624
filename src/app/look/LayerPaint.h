#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The look of a styled layer: a rounded rectangle filled over its whole bounds, with an
// optional border drawn over the fill along the inside of the bounds.
namespace LayerPaint {

void draw(QPainter& painter, const QRectF& bounds, double radius, const QColor& fill,
    const QColor& border = Qt::transparent, double borderWidth = 0);

} // namespace LayerPaint
