#pragma once

#include <xcb/xcb.h>

#include <memory>

// Owner of a connection to an X server. xcb_connect hands out a connection object even when
// it fails (one that only reports its error), and that object must be disconnected as well.
struct XcbDisconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// Connects to `display` (nullptr: the one $DISPLAY names); `screenNumber` receives the screen
// it names. Null when no server answered.
inline XcbConnection xcbConnect(const char* display, int* screenNumber)
{
    XcbConnection c(xcb_connect(display, screenNumber));
    if (c && xcb_connection_has_error(c.get()))
        c.reset();
    return c;
}
