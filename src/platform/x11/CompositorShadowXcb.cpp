#include "platform/CompositorShadow.h"

#include "platform/x11/QtXcb.h"

#include <QWidget>

namespace CompositorShadow {

void set(QWidget* window, bool cast)
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c || !window)
        return;
    const xcb_atom_t hint = QtXcb::atom(c, "_COMPTON_SHADOW");
    if (hint == XCB_ATOM_NONE)
        return;
    const uint32_t value = cast ? 1 : 0;
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), hint, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(c);
}

} // namespace CompositorShadow
