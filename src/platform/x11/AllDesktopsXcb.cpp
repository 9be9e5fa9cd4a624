#include "platform/AllDesktops.h"

#include "platform/x11/QtXcb.h"
#include "platform/x11/XcbReply.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace {

// EWMH: desktop 0xFFFFFFFF means every desktop.
constexpr uint32_t kEveryDesktop = 0xFFFFFFFF;

// The window manager owns a managed window's desktop and may change it: an unmap withdraws the
// window, EWMH has the manager erase the property then, and when the window maps again the
// manager puts it on the current desktop. So the windows placed on every desktop are watched
// for as long as they live: whenever the manager gives one another desktop, it is asked to put
// the window back on all of them.
class Keeper : public QAbstractNativeEventFilter {
public:
    static Keeper& shared()
    {
        static Keeper* keeper = new Keeper; // lives as long as the application's filters
        return *keeper;
    }

    void watch(QWidget* window, xcb_window_t id)
    {
        if (windows.contains(id))
            return;
        windows.insert(id, window);
        QObject::connect(
            window, &QObject::destroyed, QCoreApplication::instance(), [id] { Keeper::shared().windows.remove(id); });
        if (!installed) {
            QCoreApplication::instance()->installNativeEventFilter(this);
            installed = true;
        }
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // An erased property belongs to a withdrawn window: the manager writes a new one when
        // it takes the window again.
        if (notify->state != XCB_PROPERTY_NEW_VALUE || notify->atom != desktop || !windows.contains(notify->window))
            return false;
        xcb_connection_t* c = QtXcb::connection();
        const auto value = xcbReply(
            xcb_get_property_reply, c, xcb_get_property(c, 0, notify->window, desktop, XCB_ATOM_CARDINAL, 0, 1));
        if (!value || value->format != 32 || xcb_get_property_value_length(value.get()) < 4)
            return false;
        if (*static_cast<const uint32_t*>(xcb_get_property_value(value.get())) != kEveryDesktop)
            askForEveryDesktop(c, notify->window);
        return false;
    }

    xcb_atom_t desktop = XCB_ATOM_NONE;

private:
    // The EWMH request for a managed window: a client message to the root window.
    static void askForEveryDesktop(xcb_connection_t* c, xcb_window_t id)
    {
        const auto geometry = xcbReply(xcb_get_geometry_reply, c, xcb_get_geometry(c, id));
        if (!geometry)
            return;
        xcb_client_message_event_t request {};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = id;
        request.type = Keeper::shared().desktop;
        request.data.data32[0] = kEveryDesktop;
        request.data.data32[1] = 1; // asked by an application
        xcb_send_event(c, 0, geometry->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
            reinterpret_cast<const char*>(&request));
        xcb_flush(c);
    }

    QHash<xcb_window_t, QPointer<QWidget>> windows;
    bool installed = false;
};

} // namespace

namespace AllDesktops {

void place(QWidget* window)
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c || !window)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t desktop = QtXcb::atom(c, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE)
        return;
    // Set before mapping, this is a property the window manager takes over; Qt does not write
    // it for windows it maps itself.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &kEveryDesktop);
    xcb_flush(c);
    Keeper::shared().desktop = desktop;
    Keeper::shared().watch(window, id);
}

} // namespace AllDesktops
