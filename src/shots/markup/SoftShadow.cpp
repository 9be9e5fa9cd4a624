#include "shots/markup/SoftShadow.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace SoftShadow {

namespace {

// x / 255, rounded, for x up to 255 × 255.
inline int div255(int x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Box passes of radius r over an 8-bit plane; the window reads zero outside the plane. A
// multiply and a shift stand in for a division per pixel.
struct Box {
    int r;
    int window = 2 * r + 1;
    std::uint32_t reciprocal
        = ((1u << 16) + static_cast<std::uint32_t>(window) / 2) / static_cast<std::uint32_t>(window);

    std::uint8_t average(std::uint32_t sum) const
    {
        return static_cast<std::uint8_t>(std::min<std::uint32_t>((sum * reciprocal + (1u << 15)) >> 16, 255));
    }

    void rows(std::vector<std::uint8_t>& plane, int width, int height, std::vector<std::uint8_t>& line) const
    {
        line.resize(static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = plane.data() + static_cast<std::ptrdiff_t>(y) * width;
            std::copy(row, row + width, line.begin());
            std::uint32_t sum = 0;
            for (int x = 0; x < std::min(r, width); ++x)
                sum += line[static_cast<std::size_t>(x)];
            for (int x = 0; x < width; ++x) {
                if (x + r < width)
                    sum += line[static_cast<std::size_t>(x + r)];
                if (x - r - 1 >= 0)
                    sum -= line[static_cast<std::size_t>(x - r - 1)];
                row[x] = average(sum);
            }
        }
    }

    // Row by row with one running sum per column, so memory is read in order.
    void columns(std::vector<std::uint8_t>& plane, int width, int height, std::vector<std::uint8_t>& source,
        std::vector<std::uint32_t>& sums) const
    {
        source = plane;
        sums.assign(static_cast<std::size_t>(width), 0);
        const auto rowOf = [&](int y) { return source.data() + static_cast<std::ptrdiff_t>(y) * width; };
        for (int y = 0; y < std::min(r, height); ++y) {
            const std::uint8_t* row = rowOf(y);
            for (int x = 0; x < width; ++x)
                sums[static_cast<std::size_t>(x)] += row[x];
        }
        for (int y = 0; y < height; ++y) {
            if (y + r < height) {
                const std::uint8_t* entering = rowOf(y + r);
                for (int x = 0; x < width; ++x)
                    sums[static_cast<std::size_t>(x)] += entering[x];
            }
            if (y - r - 1 >= 0) {
                const std::uint8_t* leaving = rowOf(y - r - 1);
                for (int x = 0; x < width; ++x)
                    sums[static_cast<std::size_t>(x)] -= leaving[x];
            }
            std::uint8_t* out = plane.data() + static_cast<std::ptrdiff_t>(y) * width;
            for (int x = 0; x < width; ++x)
                out[x] = average(sums[static_cast<std::size_t>(x)]);
        }
    }
};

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
    const Box box {r};
    std::vector<std::uint8_t> line, source;
    std::vector<std::uint32_t> sums;
    for (int pass = 0; pass < 3; ++pass) {
        box.rows(plane, width, height, line);
        box.columns(plane, width, height, source, sums);
    }
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = plane[static_cast<std::size_t>(y) * width + x];
            row[x] = qRgba(0, 0, 0, a);
        }
    }
}

namespace {

// The painter's mapping with no world transform: device pixels of the paint device, whatever
// its pixel ratio or backing-store offset.
QTransform deviceBase(const QPainter& painter)
{
    return painter.worldTransform().inverted() * painter.deviceTransform();
}

} // namespace

void paint(QPainter& painter, const QRectF& bounds, qreal blurRadius, QPointF offset, const QColor& color,
    const std::function<void(QPainter&)>& drawShape)
{
    draw(painter, make(painter, bounds, blurRadius, offset, color, drawShape));
}

void draw(QPainter& painter, const Sprite& sprite)
{
    if (sprite.image.isNull())
        return;
    // An untransformed blit: a shadow moved by under half a device pixel looks the same.
    painter.save();
    painter.setWorldTransform(deviceBase(painter).inverted());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(sprite.topLeft, sprite.image);
    painter.restore();
}

Sprite make(QPainter& painter, const QRectF& bounds, qreal blurRadius, QPointF offset, const QColor& color,
    const std::function<void(QPainter&)>& drawShape)
{
    QPaintDevice* device = painter.device();
    if (!device || bounds.isEmpty() || color.alpha() == 0)
        return {};
    const QTransform toDevice = painter.deviceTransform();
    const qreal zoom = std::sqrt(std::abs(toDevice.determinant()));
    const qreal sigma = blurRadius * zoom / 2.0;
    const QPointF deviceOffset = toDevice.map(offset) - toDevice.map(QPointF(0, 0));
    const QRectF deviceArea = deviceBase(painter).mapRect(QRectF(0, 0, device->width(), device->height()));

    const qreal margin = std::ceil(3 * sigma) + 2;
    // Only the part of the mask whose shadow can land on the device is made.
    const QRectF reach = deviceArea.translated(-deviceOffset).adjusted(-margin, -margin, margin, margin);
    const QRect maskArea
        = toDevice.mapRect(bounds).adjusted(-margin, -margin, margin, margin).intersected(reach).toAlignedRect();
    if (maskArea.isEmpty())
        return {};
    // A wide blur is made on a smaller mask: sigma there stays about 2 pixels, and the
    // bilinear enlargement afterwards adds no visible edge to something this soft.
    const qreal reduce = sigma > 2 ? 2 / sigma : 1.0;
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
    const int red = rgb.red(), green = rgb.green(), blue = rgb.blue(), alpha = rgb.alpha();
    for (int y = 0; y < mask.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const int a = div255(qAlpha(row[x]) * alpha);
            row[x] = qRgba(div255(red * a), div255(green * a), div255(blue * a), a);
        }
    }

    if (mask.size() != maskArea.size())
        mask = mask.scaled(maskArea.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return {mask, (QPointF(maskArea.topLeft()) + deviceOffset).toPoint()};
}

} // namespace SoftShadow
