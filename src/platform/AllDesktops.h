#pragma once

class QWidget;

// Windows that show on every virtual desktop of the window manager. Call on a top-level
// window before it is first shown; the window manager reads the request when the window maps,
// and the window stays on every desktop for as long as it lives, also when it is hidden and
// shown again or the window manager moves it to one desktop. Does nothing off X11. Main thread
// only.
namespace AllDesktops {

void place(QWidget* window);

} // namespace AllDesktops
