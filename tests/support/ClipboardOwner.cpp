#include "ClipboardOwner.h"

#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

struct ClipboardOwner::Impl {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE, targets = XCB_ATOM_NONE, activeWindow = XCB_ATOM_NONE;
    bool ready = false;
    int wake[2] = {-1, -1};
    std::atomic<bool> stopping {false};
    std::atomic<bool> hung {false};
    std::atomic<int> served {0};
    std::mutex mutex;
    QList<std::pair<xcb_atom_t, QByteArray>> offers;
    std::thread server;

    xcb_atom_t atom(const QByteArray& name)
    {
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    void answer(const xcb_selection_request_event_t* request)
    {
        xcb_selection_notify_event_t notify {};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = XCB_ATOM_NONE;
        const xcb_atom_t property = request->property == XCB_ATOM_NONE ? request->target : request->property;
        {
            std::lock_guard lock(mutex);
            if (request->target == targets) {
                QList<xcb_atom_t> list {targets};
                for (const auto& offer : offers)
                    list << offer.first;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                    uint32_t(list.size()), list.constData());
                notify.property = property;
            } else {
                for (const auto& [type, data] : offers) {
                    if (type != request->target)
                        continue;
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, type, 8,
                        uint32_t(data.size()), data.constData());
                    notify.property = property;
                    ++served;
                }
            }
        }
        xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(c);
    }

    void serve()
    {
        while (!stopping) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST && !hung)
                    answer(reinterpret_cast<xcb_selection_request_event_t*>(event));
                std::free(event);
            }
            if (xcb_connection_has_error(c))
                return;
            pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake[0], POLLIN, 0}};
            ::poll(fds, 2, 200);
        }
    }

    xcb_window_t currentActive()
    {
        xcb_get_property_reply_t* reply
            = xcb_get_property_reply(c, xcb_get_property(c, 0, root, activeWindow, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t active = XCB_WINDOW_NONE;
        if (reply && xcb_get_property_value_length(reply) == 4)
            std::memcpy(&active, xcb_get_property_value(reply), 4);
        std::free(reply);
        return active;
    }
};

ClipboardOwner::ClipboardOwner(
    const QByteArray& instance, const QByteArray& className, const QByteArray& gtkApplicationId)
    : d(std::make_unique<Impl>())
{
    d->c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(d->c) || ::pipe(d->wake) != 0)
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(d->c)).data;
    d->root = screen->root;
    d->window = xcb_generate_id(d->c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(d->c, XCB_COPY_FROM_PARENT, d->window, d->root, 50, 50, 240, 120, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const QByteArray wmClass = instance + '\0' + className + '\0';
    xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, d->window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
        uint32_t(wmClass.size()), wmClass.constData());
    xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, d->window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
        uint32_t(className.size()), className.constData());
    if (!gtkApplicationId.isEmpty())
        xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, d->window, d->atom("_GTK_APPLICATION_ID"),
            d->atom("UTF8_STRING"), 8, uint32_t(gtkApplicationId.size()), gtkApplicationId.constData());
    d->clipboard = d->atom("CLIPBOARD");
    d->targets = d->atom("TARGETS");
    d->activeWindow = d->atom("_NET_ACTIVE_WINDOW");
    xcb_flush(d->c);
    d->ready = d->clipboard && d->targets && d->activeWindow;
    d->server = std::thread([impl = d.get()] { impl->serve(); });
}

ClipboardOwner::~ClipboardOwner()
{
    d->stopping = true;
    if (d->wake[1] >= 0 && ::write(d->wake[1], "x", 1) < 0) {
        // The thread wakes up on its own within a poll period.
    }
    if (d->server.joinable())
        d->server.join();
    xcb_disconnect(d->c);
    for (int fd : d->wake)
        if (fd >= 0)
            ::close(fd);
}

bool ClipboardOwner::isReady() const
{
    return d->ready;
}

bool ClipboardOwner::activate()
{
    xcb_map_window(d->c, d->window);
    xcb_flush(d->c);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = d->window;
        message.type = d->activeWindow;
        message.data.data32[0] = 2; // from a pager: the window manager obeys
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(d->c, 0, d->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        xcb_flush(d->c);
        QThread::msleep(50);
        if (d->currentActive() == d->window)
            return true;
    }
    return false;
}

bool ClipboardOwner::own(const QList<std::pair<QByteArray, QByteArray>>& offers)
{
    {
        std::lock_guard lock(d->mutex);
        d->offers.clear();
        for (const auto& [type, data] : offers)
            d->offers.append({d->atom(type), data});
    }
    xcb_set_selection_owner(d->c, d->window, d->clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* reply
        = xcb_get_selection_owner_reply(d->c, xcb_get_selection_owner(d->c, d->clipboard), nullptr);
    const bool owns = reply && reply->owner == d->window;
    std::free(reply);
    return owns;
}

void ClipboardOwner::setHung(bool hung)
{
    d->hung = hung;
}

int ClipboardOwner::served() const
{
    return d->served;
}
