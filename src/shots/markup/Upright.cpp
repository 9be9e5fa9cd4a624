/*
 * Draws images and text through a local vertical flip, saving and restoring the painter so its
 * mapping and font stay as they were.
 */
#include "shots/markup/Upright.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

namespace Upright {

void drawImage(QPainter& painter, const QRectF& target, const QImage& image)
{
    drawImage(painter, target, image, QRectF(image.rect()));
}

void drawImage(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& sourceRect)
{
    painter.save();
    // The origin moves to the largest y before the flip: a target from y 10 to 40 gets its first
    // image row at 40.
    painter.translate(target.left(), target.top() + target.height());
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, target.width(), target.height()), image, sourceRect);
    painter.restore();
}

void drawText(QPainter& painter, QPointF topLeft, const QString& text, const QFont& font)
{
    painter.save();
    painter.translate(topLeft);
    painter.scale(1, -1);
    painter.setFont(font);
    // Qt places text by its baseline, hence the ascent.
    painter.drawText(QPointF(0, QFontMetricsF(font).ascent()), text);
    painter.restore();
}

} // namespace Upright
