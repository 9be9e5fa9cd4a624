#include "shots/PinGeometry.h"

#include <algorithm>

namespace {
constexpr qreal kMaxShare = 0.6;
}

std::optional<QRectF> pinFrame(const QSizeF& picture, const QRectF& visible)
{
    // Written as "not above 0" so that NaN sizes count as empty too.
    if (!(picture.width() > 0) || !(picture.height() > 0) || visible.isEmpty())
        return std::nullopt;
    const qreal scale = std::min(
        {1.0, kMaxShare * visible.width() / picture.width(), kMaxShare * visible.height() / picture.height()});
    const QSizeF size = picture * scale;
    const QPointF centre = visible.center();
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}
