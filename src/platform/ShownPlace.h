#pragma once

#include <QPoint>

#include <optional>

class QWidget;

// Where the display server shows a top-level window: its top-left corner in the server's root
// pixels (device pixels, each screen from its own native corner; ScreenLayout turns them into
// Qt's global coordinates). Qt's own idea of a window's place can lag behind (a window placed
// before it was shown may still count as standing at the origin after the window manager took
// it); this asks the server. None off X11 or when the server does not answer. Main thread only.
namespace ShownPlace {

std::optional<QPoint> rootTopLeft(const QWidget* window);

} // namespace ShownPlace
