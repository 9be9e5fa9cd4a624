// Drawing of the mark-up canvas: on screen and into the finished picture.
#include "shots/markup/MarkupCanvas.h"

#include "capture/Backdrop.h"
#include "shots/markup/AnnotationRenderer.h"
#include "shots/markup/SoftShadow.h"
#include "shots/markup/Upright.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

void MarkupCanvas::drawScene(
    QPainter& painter, bool isEditing, const QList<Annotation>& extra, const QImage& shownPicture) const
{
    const QRectF imageRect(QPointF(0, 0), pixelSize);
    // While cropping the whole picture shows, uncut, with no backdrop or shadow.
    const QRectF content = isEditing ? imageRect : contentRect();
    const QRectF canvas = isEditing ? imageRect : canvasFor(content);
    const std::optional<QRectF> cutTo = isEditing ? std::nullopt : cropRect;
    const bool hasBackdrop = !isEditing && backdropIndex > 0;

    if (hasBackdrop)
        Backdrop::fill(painter, canvas, backdropIndex);
    else if (!imageRect.contains(content))
        painter.fillRect(content, Qt::white); // the area grown for marks is white, not transparent

    const auto drawPicture = [&](QPainter& target) {
        if (cutTo && !shownPicture.isNull()) {
            // Rows of the bitmap run from the top.
            const QRectF cut(cutTo->x(), pixelSize.height() - cutTo->bottom(), cutTo->width(), cutTo->height());
            Upright::drawImage(target, *cutTo, shownPicture, cut);
        } else if (!shownPicture.isNull()) {
            Upright::drawImage(target, imageRect, shownPicture);
        }
    };
    painter.save();
    if (hasBackdrop) {
        const qreal radius = std::min(content.width(), content.height()) * 0.03;
        SoftShadow::paint(
            painter, cutTo.value_or(imageRect), radius, QPointF(0, -radius / 3), QColor(0, 0, 0, 89), drawPicture);
    }
    drawPicture(painter);
    painter.restore();

    painter.save();
    if (cutTo)
        painter.setClipRect(*cutTo, Qt::IntersectClip); // marks never show outside a crop
    AnnotationRenderer::draw(painter, marks + extra, pixelSize, &shownPicture, content);
    painter.restore();
}

void MarkupCanvas::drawCropFrame(QPainter& painter, const QRectF& rect, qreal viewScale) const
{
    const QRectF imageRect(QPointF(0, 0), pixelSize);
    const QRectF frame = rect.intersected(imageRect);
    if (frame.isEmpty())
        return;
    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(imageRect);
    dim.addRect(frame);
    painter.fillPath(dim, QColor(0, 0, 0, 128));
    const qreal width = 1.5 / viewScale;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, width));
    painter.drawRect(frame);
    QPen dashes(Qt::black, width, Qt::CustomDashLine, Qt::FlatCap);
    // Dash lengths count in line widths: 6 and 4 points on screen.
    dashes.setDashPattern({6 / 1.5, 4 / 1.5});
    painter.setPen(dashes);
    painter.drawRect(frame);
}

void MarkupCanvas::drawView(
    QPainter& painter, QSizeF viewSize, const QColor& background, const QColor& accent, bool isOptionHeld) const
{
    painter.fillRect(QRectF(QPointF(0, 0), viewSize), background);
    const QRectF canvas = canvasRect();
    const qreal s = scale(viewSize);
    const qreal ox = (viewSize.width() - s * canvas.width()) / 2;
    const qreal oy = (viewSize.height() - s * canvas.height()) / 2;

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The one flip between the view (y down) and image space (y up).
    painter.translate(0, viewSize.height());
    painter.scale(1, -1);
    painter.translate(ox, oy);
    painter.scale(s, s);
    painter.translate(-canvas.left(), -canvas.top());

    QList<Annotation> extra;
    if (pending && pending->tool != Tool::crop)
        extra.append(oriented(*pending, isOptionHeld));
    drawScene(painter, current == Tool::crop, extra, picture);

    if (current == Tool::crop) {
        if (pending && pending->tool == Tool::crop)
            drawCropFrame(painter, pending->rect(), s);
        else if (cropRect)
            drawCropFrame(painter, *cropRect, s);
    }
    if (const std::optional<int> index = selected()) {
        const qreal grow = 4 / s;
        const QRectF frame = AnnotationRenderer::bounds(marks[*index], pixelSize).adjusted(-grow, -grow, grow, grow);
        QPen pen(accent, 1.5 / s, Qt::CustomDashLine, Qt::FlatCap);
        pen.setDashPattern({5 / 1.5, 3 / 1.5});
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen);
        painter.drawRect(frame);
    }
    painter.restore();
}

std::optional<QImage> MarkupCanvas::flattened(const QImage& base) const
{
    const QRectF canvas = outputRect();
    if (canvas.width() <= 0 || canvas.height() <= 0)
        return std::nullopt;
    QImage result(
        static_cast<int>(canvas.width()), static_cast<int>(canvas.height()), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return std::nullopt;
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.translate(0, canvas.height());
    painter.scale(1, -1);
    painter.translate(-canvas.left(), -canvas.top());
    drawScene(painter, false, {}, base);
    painter.end();
    return result;
}
