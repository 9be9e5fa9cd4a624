#pragma once

// The X11 side of Overlay: questions only the X server can answer.
namespace OverlayXcb {

// Whether the compositing-manager selection _NET_WM_CM_S<n> of our X screen has an owner.
// False without an X connection.
bool compositorRunning();

} // namespace OverlayXcb
