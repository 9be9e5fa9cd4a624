#pragma once

// The desktop's icons, hidden and shown on request. Hiding them is not part of this build
// yet: they are never hidden and `toggle` leaves them as they are.
namespace DesktopIcons {

bool hidden();
void toggle();

} // namespace DesktopIcons
