#include "platform/KeyboardHold.h"

#include "platform/x11/QtXcb.h"
#include "platform/x11/XcbReply.h"

#include <QWidget>

#include <xcb/xcb.h>

namespace {

bool gHeld = false;

} // namespace

namespace KeyboardHold {

bool take(QWidget* widget)
{
    xcb_connection_t* c = QtXcb::connection();
    QWidget* window = widget ? widget->window() : nullptr;
    if (!c || !window || !window->isVisible() || !window->internalWinId())
        return false;
    // Our own windows keep getting their keys as usual (owner events); what would go to
    // another client, or spring its grab, comes to `window`.
    const auto reply = xcbReply(xcb_grab_keyboard_reply, c,
        xcb_grab_keyboard(
            c, 1, xcb_window_t(window->internalWinId()), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    gHeld = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    return gHeld;
}

void release()
{
    if (!gHeld)
        return;
    gHeld = false;
    if (xcb_connection_t* c = QtXcb::connection()) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

} // namespace KeyboardHold
