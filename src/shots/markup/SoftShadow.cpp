#include "shots/markup/SoftShadow.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace SoftShadow {

namespace {

// One box pass of radius r along rows (stride 1) or columns, on an 8-bit alpha plane.
void boxPass(std::vector<std::uint8_t>& plane, int width, int height, int r, bool alongRows)
{
    if (r <= 0)
        return;
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int step = alongRows ? 1 : width;
    const int window = 2 * r + 1;
    std::vector<std::uint8_t> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        std::uint8_t* base = plane.data() + (alongRows ? static_cast<std::ptrdiff_t>(l) * width : l);
        for (int i = 0; i < length; ++i)
            line[static_cast<std::size_t>(i)] = base[static_cast<std::ptrdiff_t>(i) * step];
        // Running sum over a window that reads zero outside the line.
        int sum = 0;
        for (int i = 0; i < std::min(r, length); ++i)
            sum += line[static_cast<std::size_t>(i)];
        for (int i = 0; i < length; ++i) {
            const int enter = i + r;
            const int leave = i - r - 1;
            if (enter < length)
                sum += line[static_cast<std::size_t>(enter)];
            if (leave >= 0)
                sum -= line[static_cast<std::size_t>(leave)];
            base[static_cast<std::ptrdiff_t>(i) * step] = static_cast<std::uint8_t>((sum + window / 2) / window);
        }
    }
}

} // namespace

void blurAlpha(QImage& image, qreal sigma)
{
    if (sigma <= 0 || image.isNull())
        return;
    // Three boxes of width w with 3 (w² − 1) / 12 = σ² approximate the Gaussian.
    const int r = std::max(0, static_cast<int>(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    if (r == 0)
        return;
    const int width = image.width(), height = image.height();
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            plane[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(qAlpha(row[x]));
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(plane, width, height, r, true);
        boxPass(plane, width, height, r, false);
    }
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = plane[static_cast<std::size_t>(y) * width + x];
            row[x] = qRgba(0, 0, 0, a);
        }
    }
}

void paint(QPainter& painter, const QRectF& bounds, qreal blurRadius, QPointF offset, const QColor& color,
    const std::function<void(QPainter&)>& drawShape)
{
    QPaintDevice* device = painter.device();
    if (!device || bounds.isEmpty() || color.alpha() == 0)
        return;
    const QTransform toDevice = painter.deviceTransform();
    const qreal zoom = std::sqrt(std::abs(toDevice.determinant()));
    const qreal sigma = blurRadius * zoom / 2.0;
    const QPointF deviceOffset = toDevice.map(offset) - toDevice.map(QPointF(0, 0));
    // The painter's mapping with no world transform: device pixels of the paint device,
    // whatever its pixel ratio or backing-store offset.
    const QTransform base = painter.worldTransform().inverted() * toDevice;
    const QRectF deviceArea = base.mapRect(QRectF(0, 0, device->width(), device->height()));

    const qreal margin = std::ceil(3 * sigma) + 2;
    // Only the part of the mask whose shadow can land on the device is made.
    const QRectF reach = deviceArea.translated(-deviceOffset).adjusted(-margin, -margin, margin, margin);
    const QRect maskArea
        = toDevice.mapRect(bounds).adjusted(-margin, -margin, margin, margin).intersected(reach).toAlignedRect();
    if (maskArea.isEmpty())
        return;
    // A wide blur is made on a smaller mask: sigma there stays about 3 pixels.
    const qreal reduce = sigma > 3 ? 3 / sigma : 1.0;
    const QSize maskSize(std::max(1, static_cast<int>(std::ceil(maskArea.width() * reduce))),
        std::max(1, static_cast<int>(std::ceil(maskArea.height() * reduce))));
    QImage mask(maskSize, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHints(painter.renderHints());
        maskPainter.setTransform(
            toDevice * QTransform::fromTranslate(-maskArea.x(), -maskArea.y()) * QTransform::fromScale(reduce, reduce));
        drawShape(maskPainter);
    }
    blurAlpha(mask, sigma * reduce);

    // Tint: the colour at the mask's alpha, premultiplied.
    const QColor rgb = color.toRgb();
    const int ca = rgb.alpha();
    for (int y = 0; y < mask.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const int a = qAlpha(row[x]) * ca / 255;
            row[x] = qRgba(rgb.red() * a / 255, rgb.green() * a / 255, rgb.blue() * a / 255, a);
        }
    }

    painter.save();
    painter.setWorldTransform(base.inverted());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QRectF(QPointF(maskArea.topLeft()) + deviceOffset, QSizeF(maskArea.size())), mask);
    painter.restore();
}

} // namespace SoftShadow
