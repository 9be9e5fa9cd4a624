/*
 * Produces an image of exactly the requested size from a grabbed window. Without a shadow the
 * window is copied or scaled straight into it. With one, fit() shrinks the window into an inset
 * rectangle, writes its alpha into a plane as large as the output, blurs that plane, paints it as
 * translucent black and draws the window on top. The window's colour space is set again at the
 * end, as a newly created image has none.
 */
#include "capture/WindowShadow.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The shadow, in points: how far it reaches beyond the window and how far it falls.
constexpr double kReachPt = 8;
constexpr double kDropPt = 2;
constexpr double kOpacity = 0.45;

// Three box blurs of `radius` over the alpha plane, which comes close to a Gaussian.
void blurAlpha(std::vector<int>& alpha, int width, int height, int radius)
{
    if (radius < 1)
        return;
    std::vector<int> line(size_t(std::max(width, height)));
    const auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < length; ++j)
                line[size_t(j)] = at(i, j);
            int sum = 0;
            for (int j = -radius; j <= radius; ++j)
                sum += line[size_t(std::clamp(j, 0, length - 1))];
            const int window = 2 * radius + 1;
            for (int j = 0; j < length; ++j) {
                at(i, j) = sum / window;
                sum += line[size_t(std::clamp(j + radius + 1, 0, length - 1))];
                sum -= line[size_t(std::clamp(j - radius, 0, length - 1))];
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(height, width, [&](int y, int x) -> int& { return alpha[size_t(y) * size_t(width) + size_t(x)]; });
        pass(width, height, [&](int x, int y) -> int& { return alpha[size_t(y) * size_t(width) + size_t(x)]; });
    }
}

QImage withoutShadow(const QImage& window, QSize size)
{
    if (window.size() == size)
        return window.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QSize difference = window.size() - size;
    // Resampling for a single pixel would soften the whole window, so 801 × 600 into 800 × 600
    // just loses its last column.
    if (std::abs(difference.width()) <= 1 && std::abs(difference.height()) <= 1) {
        painter.drawImage(QPoint(0, 0), window);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(out.rect(), window);
    }
    return out;
}

} // namespace

namespace WindowShadow {

QImage fit(const QImage& window, QSize size, double scale, bool withShadow)
{
    if (size.isEmpty() || window.isNull())
        return {};
    QImage out;
    if (!withShadow) {
        out = withoutShadow(window, size);
        out.setColorSpace(window.colorSpace());
        return out;
    }

    // Room for the shadow, kept below a quarter of the smaller side for small windows.
    const int limit = std::min(size.width(), size.height()) / 4;
    // At scale 2, 800 × 600 gives limit 150, reach 16 and drop 4, so `room` is 768 × 568 at (16,
    // 12), leaving 20 pixels below. A 40 × 40 output caps reach at 10. Half of reach bounds the
    // drop, which keeps the top margin from vanishing.
    const int reach = std::min(int(std::lround(kReachPt * scale)), limit);
    const int drop = std::min(int(std::lround(kDropPt * scale)), reach / 2);
    const QRect room(reach, reach - drop, size.width() - 2 * reach, size.height() - 2 * reach);
    const QSize fitted = window.size().scaled(room.size(), Qt::KeepAspectRatio);
    // Centred across but kept at the top of the room. An 800 × 600 window fits the room above as
    // 757 × 568 and lands at (21, 12).
    const QRect placed(room.x() + (room.width() - fitted.width()) / 2, room.y(), fitted.width(), fitted.height());
    const QImage scaled = window.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // The shadow: the window's outline, fallen by `drop`, blurred over `reach`.
    std::vector<int> alpha(size_t(size.width()) * size_t(size.height()), 0);
    for (int y = 0; y < scaled.height(); ++y) {
        const int row = placed.y() + drop + y;
        if (row < 0 || row >= size.height())
            continue;
        const auto* line = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
        for (int x = 0; x < scaled.width(); ++x)
            alpha[size_t(row) * size_t(size.width()) + size_t(placed.x() + x)] = qAlpha(line[x]);
    }
    // Three rounds spread the alpha by up to three radii, hence the third: reach 16 gives radius 5
    // and a spread of 15 pixels. At least 1, as radius 0 would skip the blur.
    blurAlpha(alpha, size.width(), size.height(), std::max(1, reach / 3));

    out = QImage(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Full alpha 255 becomes 115. Black has zero colour channels at any alpha, so the
            // pixel is already premultiplied.
            const int a = int(std::lround(alpha[size_t(y) * size_t(size.width()) + size_t(x)] * kOpacity));
            line[x] = qRgba(0, 0, 0, a);
        }
    }
    QPainter painter(&out);
    // Drawn with the default blending, so the shadow shows through transparent parts such as
    // rounded corners.
    painter.drawImage(placed.topLeft(), scaled);
    painter.end();
    out.setColorSpace(window.colorSpace());
    return out;
}

} // namespace WindowShadow
