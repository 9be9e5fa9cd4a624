#pragma once

#include <QPointF>
#include <QRectF>

class QFont;
class QImage;
class QPainter;
class QString;

// Drawing pictures and text the right way up on a painter whose y axis grows upwards (the
// mark-up's image space): the flip of the space is undone locally around each of them.
namespace Upright {

// Draws `image` (rows from the top) into `target`, whose maxY is the image's top edge.
void drawImage(QPainter& painter, const QRectF& target, const QImage& image);
void drawImage(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& sourceRect);

// Draws one line of text whose top-left corner is `topLeft`.
void drawText(QPainter& painter, QPointF topLeft, const QString& text, const QFont& font);

} // namespace Upright
