#pragma once

#include <QImage>
#include <QRect>

// The picture on the desktop behind every window: the root window's background pixmap as
// desktop programs publish it (_XROOTPMAP_ID, else ESETROOT_PMAP_ID; set by feh, nitrogen,
// hsetroot, xwallpaper and most desktops). Any thread.
namespace DesktopPicture {

// The part of the picture under `rootArea` (X root pixels), opaque; smaller when the picture
// does not cover all of it. Null when no picture is published or it cannot be read.
QImage image(const QRect& rootArea);

} // namespace DesktopPicture
