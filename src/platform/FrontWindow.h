#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The window in front (_NET_ACTIVE_WINDOW) and asking the window manager to bring a window
// forward. Main thread only; each call asks the X server a few short questions. Off X11 there
// is no window in front and nothing can be activated.
namespace FrontWindow {

struct Info {
    std::uint32_t window = 0;
    // The desktop-file id of its program, as ActiveApp finds it.
    std::optional<QString> appId;
    // One of this process's own windows (by window id or _NET_WM_PID).
    bool isOurs = false;
    // Its WM_CLASS: instance and class names ("xterm", "XTerm"); empty when it has none.
    QString instanceName;
    QString className;
};

// None when no window is active.
std::optional<Info> current();

// Asks the window manager to activate `window` as a pager or a task bar would (source 2),
// stamped with the X server's present time, so that focus-stealing prevention, which only
// holds back applications, lets it through. False when the request could not be sent.
bool activate(std::uint32_t window);

} // namespace FrontWindow
