#pragma once

#include "shots/markup/Annotation.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

class QImage;
class QPainter;

// The drawing of each kind of mark, for AnnotationRenderer. The painter is in image
// coordinates (y up) with the mark's colour already set as pen and brush colour.
namespace MarkPainters {

void drawArrow(QPainter& painter, const Annotation& mark, qreal width);
void drawText(QPainter& painter, const Annotation& mark, qreal size);
// `withNumber` false draws the badge alone: the number casts no shadow.
void drawCounter(QPainter& painter, const Annotation& mark, qreal size, bool withNumber);
void drawPen(QPainter& painter, const QList<QPointF>& points, qreal width, Qt::PenCapStyle cap, bool isSmooth);

// A mosaic of the source over the mark's rectangle: blocks of round(max(min(W, H) / 70, 8))
// pixels laid from the rectangle's top-left corner.
void drawPixelate(QPainter& painter, const Annotation& mark, const QImage* source, QSizeF imageSize);
// The block size of a mosaic on an image of this size.
int mosaicBlock(QSizeF imageSize);

// One darkening layer (black at 50 %) over `over` with a clear rounded hole per rectangle;
// overlapping holes merge. Corner radius 3 × width, at most half a hole's smaller side.
void drawSpotlight(QPainter& painter, const QList<QRectF>& holes, const QRectF& over, qreal width);

} // namespace MarkPainters
