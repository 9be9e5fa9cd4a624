#include "capture/ShotOutput.h"

#include "app/look/Brand.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/Backdrop.h"
#include "capture/Wallpaper.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Blends the outermost ring of pixels with black at 25 %, each pixel once.
void drawBorder(QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    const QColor ink = QColor::fromRgbF(0, 0, 0, 0.25f);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, w, 1), ink);
    if (h > 1)
        painter.fillRect(QRect(0, h - 1, w, 1), ink);
    if (h > 2) {
        painter.fillRect(QRect(0, 1, 1, h - 2), ink);
        if (w > 1)
            painter.fillRect(QRect(w - 1, 1, 1, h - 2), ink);
    }
}

void drawCovering(QPainter& painter, const QSize& canvas, const QImage& picture)
{
    const double factor
        = std::max(double(canvas.width()) / picture.width(), double(canvas.height()) / picture.height());
    const QSizeF size(picture.width() * factor, picture.height() * factor);
    const QPointF origin((canvas.width() - size.width()) / 2, (canvas.height() - size.height()) / 2);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(origin, size), picture);
}

} // namespace

namespace ShotOutput {

FinishOptions finishOptions()
{
    const PrefStore& prefs = PrefStore::shared();
    return {prefs.boolValue(PrefKey::shotScale1x), prefs.boolValue(PrefKey::shotSrgb),
        prefs.boolValue(PrefKey::shotBorder)};
}

Shot finish(const QImage& image, double scale)
{
    return finish(image, scale, finishOptions());
}

Shot finish(const QImage& image, double scale, const FinishOptions& options)
{
    const Shot untouched {image, scale, {}, {}};
    const bool reduce = scale > 1 && options.scale1x;
    if ((!reduce && !options.srgb && !options.border) || image.isNull())
        return untouched;

    QImage source = image;
    const QColorSpace own = image.colorSpace();
    if (options.srgb && own.isValid() && own != QColorSpace(QColorSpace::SRgb)) {
        source = image.convertedToColorSpace(QColorSpace::SRgb);
        if (source.isNull())
            return untouched;
    }

    QImage result;
    if (reduce) {
        const QSize size(int(image.width() / scale), int(image.height() / scale));
        if (size.isEmpty())
            return untouched;
        result = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } else {
        result = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (result.isNull())
        return untouched;
    // An image without a colour space of its own is taken as sRGB.
    if (options.srgb || !own.isValid())
        result.setColorSpace(QColorSpace(QColorSpace::SRgb));
    else
        result.setColorSpace(own);
    if (options.border)
        drawBorder(result);
    return {result, reduce ? 1.0 : scale, {}, {}};
}

FrameOptions frameOptions()
{
    const PrefStore& prefs = PrefStore::shared();
    return {prefs.intValue(PrefKey::winBackground), prefs.intValue(PrefKey::winPadding),
        prefs.intValue(PrefKey::shotBackdrop), &Wallpaper::image};
}

QImage framed(const QImage& image, double scale)
{
    return framed(image, scale, frameOptions());
}

QImage framed(const QImage& image, double scale, const FrameOptions& options)
{
    if (options.background != 0 || image.isNull())
        return image;
    // The preference can be edited beyond the slider's range: a negative margin would crop
    // the window and a huge one ask for a giant bitmap.
    const long long points = std::clamp<long long>(options.padding, 0, kMaxPadding);
    const int margin = int(std::trunc(double(points) * std::max(scale, 0.0)));
    const QSize size(image.width() + 2 * margin, image.height() + 2 * margin);
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return image;
    canvas.setColorSpace(QColorSpace(QColorSpace::SRgb));
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        if (options.backdrop < 1) {
            const QImage picture = options.wallpaper ? options.wallpaper() : QImage();
            if (picture.isNull())
                painter.fillRect(canvas.rect(), Brand::coral());
            else
                drawCovering(painter, size, picture);
        } else {
            Backdrop::fill(painter, QRectF(canvas.rect()), int(std::min<long long>(options.backdrop, INT_MAX)));
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QPoint(margin, margin), image);
    }
    return canvas;
}

} // namespace ShotOutput
