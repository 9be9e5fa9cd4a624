#pragma once

// The icons the current desktop draws (XDG_CURRENT_DESKTOP decides which desktop that is),
// hidden and shown through the desktop's own setting. Where the desktop draws no icons they
// are never hidden and `toggle` does nothing. Both call a settings tool and wait for it, for a
// few seconds at most. Main thread.
namespace DesktopIcons {

bool hidden();
void toggle();

} // namespace DesktopIcons
