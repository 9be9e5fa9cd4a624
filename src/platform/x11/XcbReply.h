#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// Owners for what xcb hands out with malloc: replies, errors and events.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

using XcbError = std::unique_ptr<xcb_generic_error_t, XcbFree>;

using XcbEvent = std::unique_ptr<xcb_generic_event_t, XcbFree>;

// Takes the reply of `cookie` with `replyFunction` (xcb_get_geometry_reply, …); null on error.
template <typename ReplyFunction, typename Cookie>
auto xcbReply(ReplyFunction replyFunction, xcb_connection_t* c, Cookie cookie)
{
    using Reply = std::remove_pointer_t<decltype(replyFunction(c, cookie, nullptr))>;
    xcb_generic_error_t* error = nullptr;
    XcbReply<Reply> reply(replyFunction(c, cookie, &error));
    const XcbError dropped(error);
    return reply;
}

// Whether a checked request without a reply succeeded.
inline bool xcbSucceeded(xcb_connection_t* c, xcb_void_cookie_t cookie)
{
    XcbError error(xcb_request_check(c, cookie));
    return !error;
}

// For a checked request whose failure is harmless: its error is dropped unseen instead of
// piling up on the connection.
inline void xcbIgnoreErrors(xcb_connection_t* c, xcb_void_cookie_t cookie)
{
    xcb_discard_reply(c, cookie.sequence);
}
