#pragma once

#include <QRectF>

class ScreenLayout;

// The screenshot route's sums that need no delegate.
namespace ShotRoute {

// Pixels per point for a rectangle in desktop coordinates: the backing scale of the screen
// that covers most of it (ties and no overlap to the earlier screen); 2 without screens.
double scale(const QRectF& desktopRect);
double scale(const QRectF& desktopRect, const ScreenLayout& layout);

// The countdown length for a stored "shot.timer": values below 2 count one second.
int timerSeconds(long long stored);

} // namespace ShotRoute
