#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The icons the current desktop draws (XDG_CURRENT_DESKTOP decides which desktop that is),
// hidden and shown through the desktop's own setting. The settings tools run one after
// another on a worker thread, never on the main thread, which only ever sees the last known
// state. Where the desktop draws no icons they are never hidden and `toggle` does nothing.
// Call on the main thread.
namespace DesktopIcons {

// The last state read or set; false (shown) before the first reading ends. Never blocks.
bool hidden();
// Whether the current desktop is one whose icons can be switched (Xfce, Cinnamon, MATE,
// GNOME), and what to tell the user elsewhere.
bool switchable();
QString notSwitchableText();
// Reads the state again; `done` runs on the main thread with it, unless `receiver` is gone.
void refresh(QObject* receiver = nullptr, std::function<void(bool hidden)> done = {});
// Flips the setting, keeping what showing needs in "icons.earlier"; `done` as for refresh.
void toggle(QObject* receiver = nullptr, std::function<void(bool hidden)> done = {});

} // namespace DesktopIcons
