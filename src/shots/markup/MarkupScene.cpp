// Drawing of the mark-up canvas: on screen and into the finished picture.
#include "shots/markup/MarkupCanvas.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/Backdrop.h"
#include "shots/markup/AnnotationRenderer.h"
#include "shots/markup/SoftShadow.h"
#include "shots/markup/Upright.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// Two ways to the device: a resampling draw through Upright, and a blit of `screenPicture`, a copy
// already reduced to the exact device size. `target` is in the painter's coordinates, `cut` in
// bitmap pixels.
void MarkupCanvas::drawPicture(
    QPainter& painter, const QRectF& target, const QImage& shown, const QRectF& cut, bool isOnScreen) const
{
    const QTransform toDevice = painter.deviceTransform();
    const QRectF onDevice = toDevice.mapRect(target);
    const bool isAxisAligned = toDevice.m12() == 0 && toDevice.m21() == 0;
    // The copy serves only a shrunk picture: a cut 2000 pixels wide shown at 800 device pixels
    // uses it, at 2000 or more it is drawn directly. A rotated or sheared mapping cannot be served
    // by a plain blit.
    if (!isOnScreen || !isAxisAligned || onDevice.width() >= cut.width()) {
        Upright::drawImage(painter, target, shown, cut);
        return;
    }
    const QSize size(std::max(1, qRound(onDevice.width())), std::max(1, qRound(onDevice.height())));
    if (screenPicture.key != shown.cacheKey() || screenPicture.cut != cut || screenPicture.size != size) {
        const QImage piece = cut == QRectF(shown.rect()) ? shown : shown.copy(cut.toAlignedRect());
        // Averaged down, which reads better than sampling the full-size picture on every repaint.
        screenPicture
            = {shown.cacheKey(), cut, size, piece.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)};
    }
    // What the painter applies after its world transform, such as the pixel ratio. Its inverse as
    // world transform cancels it, so one image pixel lands on one device pixel.
    const QTransform base = painter.worldTransform().inverted() * toDevice;
    painter.save();
    painter.setWorldTransform(base.inverted());
    painter.drawImage(onDevice.topLeft().toPoint(), screenPicture.image);
    painter.restore();
}

void MarkupCanvas::drawScene(QPainter& painter, bool isEditing, const QList<Annotation>& shown,
    const QImage& shownPicture, bool isOnScreen, const AnnotationRenderer::RenderStyle& style) const
{
    const QRectF imageRect(QPointF(0, 0), pixelSize);
    // While cropping the whole picture shows, uncut, with no backdrop or shadow.
    const QRectF content = isEditing ? imageRect : contentRect();
    // Not canvasRect(), which follows the current tool: flattened() passes `isEditing` as false
    // even while the crop tool is current.
    const QRectF canvas = isEditing ? imageRect : canvasFor(content);
    const std::optional<QRectF> cutTo = isEditing ? std::nullopt : cropRect;
    const bool hasBackdrop = !isEditing && backdropIndex > 0;

    if (hasBackdrop)
        Backdrop::fill(painter, canvas, backdropIndex);
    else if (!imageRect.contains(content))
        painter.fillRect(content, Qt::white); // the area grown for marks is white, not transparent

    const auto paintPicture = [&](QPainter& target, bool isBlit) {
        if (shownPicture.isNull())
            return;
        // In a picture 100 high, a crop from y = 10 to y = 40 becomes rows 60 to 90.
        if (cutTo) {
            // Rows of the bitmap run from the top.
            const QRectF cut(cutTo->x(), pixelSize.height() - cutTo->bottom(), cutTo->width(), cutTo->height());
            drawPicture(target, *cutTo, shownPicture, cut, isBlit);
        } else {
            drawPicture(target, imageRect, shownPicture, QRectF(shownPicture.rect()), isBlit);
        }
    };
    painter.save();
    if (hasBackdrop) {
        // Content of 1000 × 600 gives a radius of 18 and an offset of 6 towards smaller y, which
        // is down in the picture.
        const qreal radius = std::min(content.width(), content.height()) * 0.03;
        // The mask is drawn without the blit: `screenPicture` holds a single size, and a mask of
        // another size would push out the copy that the picture itself needs.
        SoftShadow::paint(painter, cutTo.value_or(imageRect), radius, QPointF(0, -radius / 3), QColor(0, 0, 0, 89),
            [&](QPainter& mask) { paintPicture(mask, false); });
    }
    paintPicture(painter, isOnScreen);
    painter.restore();

    painter.save();
    if (cutTo)
        painter.setClipRect(*cutTo, Qt::IntersectClip); // marks never show outside a crop
    AnnotationRenderer::draw(painter, shown, pixelSize, &shownPicture, content, style);
    painter.restore();
}

// `rect` may reach past the picture; only the part on it is framed, and if none is left nothing is
// dimmed.
void MarkupCanvas::drawCropFrame(QPainter& painter, const QRectF& rect, qreal viewScale) const
{
    const QRectF imageRect(QPointF(0, 0), pixelSize);
    const QRectF frame = rect.intersected(imageRect);
    if (frame.isEmpty())
        return;
    // Under the odd-even rule a point inside both rectangles stays clear, so only the surroundings
    // of the frame darken.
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

// The scene comes by one of two routes, a kept layer with live marks over it or a full
// drawScene(); the frames then go on top in image coordinates. Both routes need the same crop clip
// and content rectangle, or marks would change their look when a drag starts or ends.
void MarkupCanvas::drawView(
    QPainter& painter, QSizeF viewSize, const QColor& background, const QColor& accent, bool isOptionHeld) const
{
    const QRectF canvas = canvasRect();
    const qreal s = scale(viewSize);
    // Centres the canvas. One of 200 × 100 from the origin, at scale 2 in a 400 × 300 view, gets
    // ox = 0 and oy = 50, so image point (0, 0) lands at view point (0, 250).
    const qreal ox = (viewSize.width() - s * canvas.width()) / 2;
    const qreal oy = (viewSize.height() - s * canvas.height()) / 2;
    // The one flip between the view (y down) and image space (y up).
    const QTransform imageToView = QTransform::fromTranslate(-canvas.left(), -canvas.top())
        * QTransform::fromScale(s, s) * QTransform::fromTranslate(ox, oy) * QTransform::fromScale(1, -1)
        * QTransform::fromTranslate(0, viewSize.height());
    const bool isEditing = current == Tool::crop;

    // The draft as a release would commit it. A crop draft is not a mark and appears as the crop
    // frame further down.
    std::optional<Annotation> extra;
    if (pending && pending->tool != Tool::crop)
        extra = oriented(*pending, isOptionHeld);

    // While the pointer drags, what lies under the changing mark stays the same from frame to
    // frame: it is drawn once into a layer, and each frame draws the rest on top. Mosaics and
    // the spotlight lie under every other mark, so one of them changing needs the full scene.
    const auto isUnderlay = [](Tool tool) { return tool == Tool::pixelate || tool == Tool::spotlight; };
    QList<Annotation> layered, live;
    bool isLayered = false;
    const std::optional<int> moving = grab ? selected() : std::nullopt;
    if (extra && !isUnderlay(extra->tool)) {
        layered = marks;
        live = {*extra};
        isLayered = true;
    } else if (!extra && moving && !isUnderlay(marks[*moving].tool)) {
        // The moved mark and every later one are drawn live, in their order.
        for (qsizetype i = 0; i < marks.size(); ++i) {
            // If mark 1 of 0 to 3 moves and mark 2 is a mosaic, 0 and 2 go into the layer while 1
            // and 3 stay live.
            if (i < *moving || isUnderlay(marks[i].tool))
                layered.append(marks[i]);
            else
                live.append(marks[i]);
        }
        isLayered = true;
    }
    AnnotationRenderer::RenderStyle style = AnnotationRenderer::RenderStyle::fromPrefs();
    // Has to come before any mark is drawn, so that shadows used below are stamped with this
    // frame.
    shadowCache.beginFrame();
    style.shadows = &shadowCache;

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (isLayered) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Anything more that drawScene() comes to depend on must join this key, or an outdated
        // layer stays on screen. The live marks are left out, so moving one keeps the layer unless
        // the canvas changes with it.
        DragLayerKey key {layered, cropRect, backdropIndex, isEditing,
            PrefStore::shared().boolValue(PrefKey::annExpand), style.isShadowOn, style.isSmooth, viewSize, imageToView,
            ratio, picture.cacheKey(), background};
        if (!dragLayer || !(dragLayer->key == key)) {
            // Sized in device pixels: a view of 800 × 500 at ratio 2 needs 1600 × 1000. With the
            // ratio set on the image, its painter still works in view points.
            QImage layer((viewSize * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            layer.setDevicePixelRatio(ratio);
            QPainter layerPainter(&layer);
            layerPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            layerPainter.fillRect(QRectF(QPointF(0, 0), viewSize), background);
            layerPainter.setTransform(imageToView);
            drawScene(layerPainter, isEditing, layered, picture, true, style);
            // Painting must end before the image is moved into `dragLayer`.
            layerPainter.end();
            dragLayer = DragLayer {std::move(key), std::move(layer)};
        }
        // Comes before `imageToView` is set: the layer is already in view coordinates and would be
        // flipped again.
        painter.drawImage(QPointF(0, 0), dragLayer->image);
        painter.setTransform(imageToView, true);
        painter.save();
        // Live marks bypass drawScene(), so its crop clip is repeated here.
        if (!isEditing && cropRect)
            painter.setClipRect(*cropRect, Qt::IntersectClip);
        AnnotationRenderer::draw(
            painter, live, pixelSize, &picture, isEditing ? QRectF(QPointF(0, 0), pixelSize) : contentRect(), style);
        painter.restore();
    } else {
        dragLayer.reset();
        painter.fillRect(QRectF(QPointF(0, 0), viewSize), background);
        painter.setTransform(imageToView, true);
        // A draft that gets here is a mosaic or a spotlight; other marks took the layered route.
        drawScene(painter, isEditing, extra ? marks + QList<Annotation> {*extra} : marks, picture, true, style);
    }

    if (isEditing) {
        // A crop being dragged out replaces the committed one in the display; with neither,
        // nothing is dimmed.
        if (pending && pending->tool == Tool::crop)
            drawCropFrame(painter, pending->rect(), s);
        else if (cropRect)
            drawCropFrame(painter, *cropRect, s);
    }
    // The crop clip is restored by now, so the frame may extend past the crop. Its gap is 4 screen
    // points, 8 image pixels at a scale of 0.5.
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

// `base` needs the dimensions in `pixelSize`, because the crop is cut out in those pixels. The
// reduced copy, the drag layer and the shadow cache stay out of this path.
std::optional<QImage> MarkupCanvas::flattened(const QImage& base) const
{
    const QRectF canvas = outputRect();
    if (canvas.width() <= 0 || canvas.height() <= 0)
        return std::nullopt;
    QImage result(
        static_cast<int>(canvas.width()), static_cast<int>(canvas.height()), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return std::nullopt;
    // A new QImage has undefined pixels, and the scene need not cover them all.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // QPainter applies the last of these calls first: canvas corner to the origin, flip, shift
    // down. For a canvas 130 high from y = -10, image y = -10 ends at 130, the bitmap's lower
    // edge.
    painter.translate(0, canvas.height());
    painter.scale(1, -1);
    painter.translate(-canvas.left(), -canvas.top());
    drawScene(painter, false, marks, base, false, AnnotationRenderer::RenderStyle::fromPrefs());
    painter.end();
    return result;
}
