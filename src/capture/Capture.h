#pragma once

#include "capture/CaptureError.h"
#include "capture/ScreenLayout.h"
#include "capture/ShareableContent.h"
#include "platform/Screens.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>

#include <qcorotask.h>

#include <optional>

// Turns a place on the desktop into a bitmap. Stateless. The asynchronous functions read what
// they need on the main thread when they start (call them from a thread with an event loop,
// normally the main thread) and do the rest, the window list and the pixels, on the thread
// pool. Coordinate spaces: see ScreenLayout.
namespace Capture {

// Capture coordinates to desktop coordinates: the same x, width and height, and
// y = H − (y + height) with H the primary screen's height (0 without screens). The first form
// reads the screens (main thread); the second is pure arithmetic for any thread.
QRectF appKitRect(const QRectF& captureRect);
QRectF appKitRect(const QRectF& captureRect, const ScreenLayout& layout);

// The first screen, in the screen list's order, that holds the pointer; else the primary
// screen; none without screens. Main thread only.
std::optional<ScreenInfo> screenUnderCursor();

// The on-screen windows (front-most first, desktop windows included) and the displays.
// Fails with noPermission when the window system does not hand them over.
QCoro::Task<CaptureResult<ShareableContent>> shareable();

// The X ids of this process's visible kept dialogs: the modal window, window-modal dialogs
// (sheets) and message boxes. Main thread only.
QSet<quint32> dialogs();

// This process's own windows (known by their window ids, never by a name another program
// could copy).
QList<ShareableWindow> own(const ShareableContent& content);
// Those of them that are not on the normal layer: panels, overlays, frozen screens, popups.
QList<ShareableWindow> overlays(const ShareableContent& content);
// The desktop windows below the normal layer when "shot.hideIcons" is on; none otherwise.
// The first form reads the preference (main thread).
QList<ShareableWindow> desktopIcons(const ShareableContent& content);
QList<ShareableWindow> desktopIcons(const ShareableContent& content, bool hideIcons);

// The pixels of `rect` (desktop coordinates) from the screen with the largest overlap (ties
// to the earlier screen) at its full density: exactly trunc(width × k) × trunc(height × k)
// pixels, k its scale, top row first. What lies beyond that screen's display is transparent.
// The pointer is drawn in when `withCursor`. This process's windows off the normal layer are
// left out, its kept dialogs excepted, and so are the desktop icons when "shot.hideIcons" is
// on. noDisplay, before anything is asked of the window system, without screens or when the
// chosen screen does not meet `rect`; noPermission without a window list; a failure of the
// grab itself comes back unchanged.
QCoro::Task<CaptureResult<QImage>> imageIn(QRectF rect, bool withCursor);

// One window alone, also where others cover it, without the pointer: trunc(frame width × k)
// × trunc(frame height × k) pixels, k the scale of the screen with the largest overlap (2
// without screens). With a shadow when `shadow` says so, else when "win.shadow" is on; the
// shadow is drawn inside that size. A failure of the grab comes back unchanged.
QCoro::Task<CaptureResult<QImage>> imageOf(ShareableWindow window, std::optional<bool> shadow = std::nullopt);

} // namespace Capture
