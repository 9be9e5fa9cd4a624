#include "OtherXClient.h"

#include <xcb/xcb.h>

#include <cstdlib>

struct OtherXClient::Impl {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    int presses = 0;
};

OtherXClient::OtherXClient()
    : d(std::make_unique<Impl>())
{
    d->c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(d->c))
        return;
    d->root = xcb_setup_roots_iterator(xcb_get_setup(d->c)).data->root;
}

OtherXClient::~OtherXClient()
{
    xcb_disconnect(d->c);
}

bool OtherXClient::isConnected() const
{
    return !xcb_connection_has_error(d->c);
}

bool OtherXClient::grab(std::uint8_t keycode, std::uint16_t state)
{
    const xcb_void_cookie_t cookie
        = xcb_grab_key_checked(d->c, 0, d->root, state, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(d->c, cookie);
    const bool granted = error == nullptr;
    std::free(error);
    return granted;
}

void OtherXClient::ungrab(std::uint8_t keycode, std::uint16_t state)
{
    xcb_ungrab_key(d->c, keycode, d->root, state);
    xcb_flush(d->c);
}

int OtherXClient::presses()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(d->c)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
            ++d->presses;
        std::free(event);
    }
    return d->presses;
}

std::uint16_t OtherXClient::keyboardState()
{
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(d->c, xcb_query_pointer(d->c, d->root), nullptr);
    const std::uint16_t state = reply ? reply->mask & 0xff : 0;
    std::free(reply);
    return state;
}

bool OtherXClient::keyboardGrabbedElsewhere()
{
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        d->c, xcb_grab_keyboard(d->c, 0, d->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    const bool elsewhere = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(d->c, XCB_CURRENT_TIME);
        xcb_flush(d->c);
    }
    std::free(reply);
    return elsewhere;
}
