#include "platform/AllDesktops.h"

#include "platform/x11/QtXcb.h"

#include <QWidget>

namespace AllDesktops {

void place(QWidget* window)
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c || !window)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // EWMH: desktop 0xFFFFFFFF means every desktop. Set before mapping, this is a property the
    // window manager takes over; Qt does not write it for windows it maps itself.
    const uint32_t everyDesktop = 0xFFFFFFFF;
    const xcb_atom_t desktop = QtXcb::atom(c, "_NET_WM_DESKTOP");
    if (desktop != XCB_ATOM_NONE)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    xcb_flush(c);
}

} // namespace AllDesktops
