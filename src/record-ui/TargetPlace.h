#pragma once

#include "capture/ScreenLayout.h"
#include "recording/RecordTarget.h"

#include <QPointF>
#include <QRectF>

#include <optional>

// Where a recording target lies now, for the countdown and the control bar. Plain functions
// over a screen layout; any thread.
namespace TargetPlace {

// The target's rectangle in desktop coordinates: an area as given; a screen's frame (none
// when no screen has that name any more); a window's frame as it is now, `windowFrame`
// (none when the window is gone), or the part a crop keeps of it.
std::optional<QRectF> rect(
    const RecordTarget& target, const ScreenLayout& layout, const std::optional<QRectF>& windowFrame);

// Whether the target can still be recorded: a window still shown (`windowFrame` set), a screen
// still connected, an area that lies at least partly on a screen.
bool isThere(const RecordTarget& target, const ScreenLayout& layout, const std::optional<QRectF>& windowFrame);

// The index of the target's screen in `layout`: a screen target's own; otherwise the screen
// with the largest share of `rect`, ties and no share at all going to the earlier screen.
// -1 without screens, or for a screen target whose screen is gone.
qsizetype screenIndex(const RecordTarget& target, const std::optional<QRectF>& rect, const ScreenLayout& layout);

// A desktop point as Qt's global coordinates, through screen `index`.
QPointF qtPoint(const QPointF& desktop, const ScreenLayout& layout, qsizetype index);

} // namespace TargetPlace
