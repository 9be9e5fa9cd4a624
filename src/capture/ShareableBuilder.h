#pragma once

#include "capture/ScreenLayout.h"
#include "capture/ShareableContent.h"
#include "platform/DesktopSnapshot.h"

#include <QSet>

// Turns the window system's snapshot into the capture engine's shareable content.
namespace ShareableBuilder {

// The X ids of this process's own windows (every QWindow that has a native window). Main
// thread only.
QSet<quint32> ownWindowIds();

// Window frames converted from root pixels to capture coordinates, this process's windows
// marked by their ids. Any thread.
ShareableContent build(const DesktopSnapshot& snapshot, const ScreenLayout& layout, const QSet<quint32>& ownIds);

} // namespace ShareableBuilder
