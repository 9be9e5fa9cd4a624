#include "platform/FrontWindow.h"

#include "platform/ActiveApp.h"
#include "platform/x11/QtXcb.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbReply.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

#include <unistd.h>

namespace {

xcb_window_t rootOf(xcb_connection_t* c, int screenNumber)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    if (name == XCB_ATOM_NONE)
        return std::nullopt;
    const auto reply = xcbReply(xcb_get_property_reply, c, xcb_get_property(c, 0, window, name, type, 0, 1));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

// The server's present time: a property change on a window of a private connection comes
// back stamped with it (the ICCCM way; Qt's own connection would swallow the event).
xcb_timestamp_t serverTime()
{
    int screenNumber = 0;
    const XcbConnection c = xcbConnect(nullptr, &screenNumber);
    if (!c)
        return XCB_CURRENT_TIME;
    const xcb_window_t root = rootOf(c.get(), screenNumber);
    const xcb_window_t window = xcb_generate_id(c.get());
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(c.get(), XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c.get());
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (const XcbEvent event {xcb_wait_for_event(c.get())}) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            time = reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time;
            break;
        }
    }
    xcb_destroy_window(c.get(), window);
    xcb_flush(c.get());
    return time;
}

bool isOwnWindow(xcb_window_t window)
{
    for (QWindow* own : QGuiApplication::allWindows()) {
        if (own->handle() && own->winId() == window)
            return true;
    }
    return false;
}

} // namespace

namespace FrontWindow {

std::optional<Info> current()
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = rootOf(c, QtXcb::screenNumber());
    const std::optional<std::uint32_t> active
        = cardinal(c, root, QtXcb::atom(c, "_NET_ACTIVE_WINDOW", true), XCB_ATOM_WINDOW);
    if (!active || *active == XCB_WINDOW_NONE)
        return std::nullopt;
    Info info;
    info.window = *active;
    const std::optional<std::uint32_t> pid
        = cardinal(c, *active, QtXcb::atom(c, "_NET_WM_PID", true), XCB_ATOM_CARDINAL);
    info.isOurs = isOwnWindow(*active) || (pid && *pid == std::uint32_t(::getpid()));
    // WM_CLASS: instance name, a zero byte, class name, a zero byte.
    if (const auto wmClass = xcbReply(
            xcb_get_property_reply, c, xcb_get_property(c, 0, *active, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256))) {
        const QList<QByteArray> names = QByteArray(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
            xcb_get_property_value_length(wmClass.get()))
                                            .split('\0');
        info.instanceName = names.size() > 0 ? QString::fromLocal8Bit(names.at(0)) : QString();
        info.className = names.size() > 1 ? QString::fromLocal8Bit(names.at(1)) : QString();
    }
    if (const std::optional<ActiveApp> app = ActiveApp::current())
        info.appId = app->id;
    return info;
}

bool activate(std::uint32_t window)
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c || window == XCB_WINDOW_NONE)
        return false;
    const xcb_atom_t activeAtom = QtXcb::atom(c, "_NET_ACTIVE_WINDOW");
    if (activeAtom == XCB_ATOM_NONE)
        return false;
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = activeAtom;
    event.data.data32[0] = 2; // source: a pager
    event.data.data32[1] = serverTime();
    event.data.data32[2] = XCB_WINDOW_NONE;
    const xcb_window_t root = rootOf(c, QtXcb::screenNumber());
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    return true;
}

} // namespace FrontWindow
