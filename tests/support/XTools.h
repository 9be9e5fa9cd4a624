#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <optional>

// Looks at and drives the real X server the tests run on.
namespace XTools {

// Processes events until `condition` holds or `timeoutMs` passes; returns the last result.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Runs xdotool with `arguments`; true when it exits with status 0 within five seconds.
bool xdotool(const QStringList& arguments);

// A left-button drag with xdotool between two Qt global points, in five steps with short
// pauses, as a hand would; false when xdotool failed to press or release.
bool drag(QPoint from, QPoint to);

// Drags from `from` in another process's window onto `to` and drops there: the button is held
// until that process has begun its drag-and-drop (it owns the XdndSelection), and the pointer
// then moves on to `to` and rests there so that the window below can answer before the drop.
// False when xdotool failed or no drag-and-drop began.
bool dragAndDrop(QPoint from, QPoint to);

// Warps the pointer to `global` and checks that it arrived there.
bool movePointer(QPoint global);

// The colour of one pixel of the root window as it is shown (after compositing).
QColor screenPixel(QPoint global);

struct WindowState {
    bool exists = false;
    bool viewable = false;         // mapped, and so are all its ancestors
    bool overrideRedirect = false; // outside the window manager's control
    QRect rootGeometry;            // position on the root window, size without border
};
WindowState windowState(WId window);

// Every window in the tree whose WM_CLASS instance name is `instance` (e.g. "quobix"),
// searched in this process; windows that vanish meanwhile are skipped.
QList<WId> windowsOfClass(const QString& instance);

// The parent of `window` in the window tree (0 when unknown); a tray icon embedded by the
// tray host has the host's window as parent instead of the root or a frame.
WId parentOf(WId window);
WId rootWindow();

// Asks the window manager to close `window`, as a pager or `wmctrl -c` does (_NET_CLOSE_WINDOW
// on the root window; the manager then sends the window WM_DELETE_WINDOW). False when the
// request could not be sent.
bool askWindowManagerToClose(WId window);
// A 32-bit CARDINAL property of `window` (e.g. "_NET_WM_DESKTOP", 0xFFFFFFFF for every
// desktop); none when the window has no such property.
std::optional<std::uint32_t> cardinal(WId window, const char* property);
// Makes desktop `index` (from 0) the current one, as a pager does, and waits until the window
// manager says it is; false when it never did.
bool switchDesktop(int index);

// The window that holds the X input focus (none, pointer-root or a real window).
WId inputFocus();

// Windows of the real application (class "quobix") that are shown and that `wanted` accepts,
// e.g. its embedded tray icon or its open menu.
QList<WindowState> shownAppWindows(const std::function<bool(WId, const WindowState&)>& wanted);
// Where the application's tray icon, embedded by the tray host, stands; waits up to
// `timeoutMs`. An empty rectangle when it never came.
QRect trayIconOfApp(int timeoutMs = 15000);
// Where the application's open tray menu stands; waits up to `timeoutMs`. Empty when none.
QRect openMenuOfApp(int timeoutMs = 5000);

} // namespace XTools
