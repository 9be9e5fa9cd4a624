#include "shots/markup/MarkMetrics.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace MarkMetrics {

qreal unit(QSizeF imageSize)
{
    return std::max(std::min(imageSize.width(), imageSize.height()) / 180.0, 2.0);
}

qreal lineWidth(QSizeF imageSize, qreal weight)
{
    return unit(imageSize) * weight;
}

qreal textUnit(QSizeF imageSize)
{
    return std::max(std::min(imageSize.width(), imageSize.height()) / 26.0, 13.0);
}

qreal typeSize(QSizeF imageSize, qreal weight)
{
    return textUnit(imageSize) * std::sqrt(std::max(weight, 0.0));
}

QFont font(qreal size, Face face)
{
    QFont result;
    // Pixel sizes are whole numbers; the painter's scale takes the glyphs to the exact size on
    // screen, so the rounding only moves the measured box by under half a pixel.
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    result.setWeight(face == Face::bold ? QFont::Bold : QFont::DemiBold);
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

QSizeF textSize(const QString& text, qreal size, Face face)
{
    const QFontMetricsF metrics(font(size, face));
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

} // namespace MarkMetrics
