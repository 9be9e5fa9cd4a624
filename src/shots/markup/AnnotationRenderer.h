#pragma once

#include "shots/markup/Annotation.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QImage;
class QPainter;
class ShadowCache;

// Drawing, measuring and hit-testing marks. Everything is in image coordinates (pixels of the
// screenshot, origin bottom-left, y up); every derived size comes from the image size.
namespace AnnotationRenderer {

// What the two mark-up preferences say at the moment of drawing.
struct RenderStyle {
    bool isShadowOn = false; // marks cast a soft shadow ("ann.shadow")
    bool isSmooth = true;    // pen and marker strokes are smoothed ("ann.smooth")
    // Where shadows made in one repaint are found again in the next; none for a one-off drawing.
    ShadowCache* shadows = nullptr;

    static RenderStyle fromPrefs();
    bool operator==(const RenderStyle&) const = default;
};

// Draws `marks` into `painter`, which the caller has already mapped to image coordinates:
// every mosaic first, then one darkening over `canvas` (the whole image when none) with a
// hole per spotlight, then every other mark in list order. Crop and select marks draw
// nothing. `source` is the screenshot the mosaics read (rows from the top); without it they
// draw nothing.
void draw(QPainter& painter, const QList<Annotation>& marks, QSizeF imageSize, const QImage* source,
    std::optional<QRectF> canvas, const RenderStyle& style);
// The same, with the style read from the preferences now.
void draw(QPainter& painter, const QList<Annotation>& marks, QSizeF imageSize, const QImage* source,
    std::optional<QRectF> canvas);

// The area a mark covers, with a margin for its line and head; a null rectangle for a pen or
// marker without points.
QRectF bounds(const Annotation& mark, QSizeF imageSize);

// Whether `point` is on the mark, with a tolerance of `slop` image units. Outlines hit only
// near their edge, strokes near their raw points, everything else inside its bounds.
bool hit(const Annotation& mark, QPointF point, QSizeF imageSize, qreal slop);

} // namespace AnnotationRenderer
