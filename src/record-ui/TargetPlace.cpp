#include "record-ui/TargetPlace.h"

#include "record-ui/HudPlacement.h"

namespace TargetPlace {

namespace {

qsizetype namedScreen(const ScreenLayout& layout, const QString& name)
{
    for (qsizetype i = 0; i < layout.screens().size(); ++i) {
        if (layout.screens().at(i).name == name)
            return i;
    }
    return -1;
}

} // namespace

std::optional<QRectF> rect(
    const RecordTarget& target, const ScreenLayout& layout, const std::optional<QRectF>& windowFrame)
{
    switch (target.kind) {
    case RecordTarget::Kind::area:
        return target.rect;
    case RecordTarget::Kind::screen: {
        const qsizetype index = namedScreen(layout, target.screen);
        if (index < 0)
            return std::nullopt;
        return layout.desktopFrame(index);
    }
    case RecordTarget::Kind::window:
        return HudPlacement::rectOf(target, windowFrame);
    }
    return std::nullopt;
}

bool isThere(const RecordTarget& target, const ScreenLayout& layout, const std::optional<QRectF>& windowFrame)
{
    const std::optional<QRectF> where = rect(target, layout, windowFrame);
    if (!where)
        return false;
    if (target.kind != RecordTarget::Kind::area)
        return true;
    for (qsizetype i = 0; i < layout.screens().size(); ++i) {
        if (layout.overlaps(i, *where))
            return true;
    }
    return false;
}

qsizetype screenIndex(const RecordTarget& target, const std::optional<QRectF>& rect, const ScreenLayout& layout)
{
    if (target.kind == RecordTarget::Kind::screen)
        return namedScreen(layout, target.screen);
    if (layout.isEmpty())
        return -1;
    if (!rect)
        return 0;
    return layout.largestOverlap(*rect);
}

QPointF qtPoint(const QPointF& desktop, const ScreenLayout& layout, qsizetype index)
{
    if (index < 0 || index >= layout.screens().size())
        return desktop;
    // Desktop y grows upwards from the primary's bottom; a screen's top edge is the larger y.
    const QRectF onDesktop = layout.desktopFrame(index);
    const QRect qt = layout.screens().at(index).frame;
    return QPointF(qt.left() + (desktop.x() - onDesktop.left()), qt.top() + (onDesktop.bottom() - desktop.y()));
}

} // namespace TargetPlace
