#pragma once

// The display server the application's windows need. On X11: the server $DISPLAY names,
// which Qt itself cannot do without (it aborts when none answers).
namespace DisplayServer {

// Whether the display server answers a connection; the connection is closed again. Blocks
// for that attempt. Any thread.
bool reachable();

} // namespace DisplayServer
