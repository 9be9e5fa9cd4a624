#include "platform/x11/XEventListenerXcb.h"

#include "platform/x11/XcbReply.h"

#include <xcb/xinput.h>

#include <poll.h>

#include <cerrno>

std::shared_ptr<XEventListenerXcb> XEventListenerXcb::shared()
{
    static std::mutex mutex;
    static std::weak_ptr<XEventListenerXcb> current;
    const std::lock_guard lock(mutex);
    std::shared_ptr<XEventListenerXcb> listener = current.lock();
    if (!listener) {
        listener = std::make_shared<XEventListenerXcb>();
        current = listener;
    }
    return listener;
}

XEventListenerXcb::XEventListenerXcb(const char* display)
{
    int screenNumber = 0;
    XcbConnection connection = xcbConnect(display, &screenNumber);
    if (!connection || !pipe.isOpen())
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return;
    rootWindow = screens.data->root;

    // 2.2 rather than 2.0: from 2.1 on, raw events reach every client that selected them, also
    // while another client holds a grab.
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection.get(), &xcb_input_id);
    if (xinput && xinput->present) {
        const auto version = xcbReply(
            xcb_input_xi_query_version_reply, connection.get(), xcb_input_xi_query_version(connection.get(), 2, 2));
        if (version && version->major_version >= 2)
            xinputOpcode = xinput->major_opcode;
    }
    c = std::move(connection);
    thread = std::jthread([this](const std::stop_token& stop) { listen(stop); });
}

XEventListenerXcb::~XEventListenerXcb() = default;

bool XEventListenerXcb::isConnected() const
{
    return c && !xcb_connection_has_error(c.get());
}

std::optional<std::uint16_t> XEventListenerXcb::xinputEventType(const xcb_generic_event_t& event) const
{
    if (!xinputOpcode || (event.response_type & 0x7f) != XCB_GE_GENERIC)
        return std::nullopt;
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != *xinputOpcode)
        return std::nullopt;
    return generic.event_type;
}

std::optional<XEventListenerXcb::HandlerId> XEventListenerXcb::add(Handler handler, std::uint32_t xinputEvents)
{
    if (!isConnected() || !handler || (xinputEvents && !xinputOpcode))
        return std::nullopt;
    HandlerId id = 0;
    {
        const std::lock_guard lock(handlersMutex);
        id = nextId++;
    }
    if (xinputEvents) {
        const std::lock_guard lock(selectionMutex);
        xinputMasks[id] = xinputEvents;
        const bool isSelected = selectXInputEvents();
        wake();
        if (!isSelected) {
            xinputMasks.erase(id);
            return std::nullopt;
        }
    }
    const std::lock_guard lock(handlersMutex);
    handlers.emplace(id, std::make_shared<Handler>(std::move(handler)));
    return id;
}

void XEventListenerXcb::remove(HandlerId id)
{
    {
        const std::lock_guard lock(handlersMutex);
        if (handlers.erase(id) == 0)
            return;
    }
    const std::lock_guard lock(selectionMutex);
    if (xinputMasks.erase(id) == 0)
        return;
    // The server keeps the wider selection when it cannot narrow it; the events are dropped.
    selectXInputEvents();
    wake();
}

bool XEventListenerXcb::selectXInputEvents()
{
    std::uint32_t wanted = 0;
    for (const auto& [id, mask] : xinputMasks)
        wanted |= mask;
    if (wanted == selected)
        return true;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, wanted};
    if (!xcbSucceeded(c.get(), xcb_input_xi_select_events_checked(c.get(), rootWindow, 1, &selection.head)))
        return false;
    selected = wanted;
    return true;
}

void XEventListenerXcb::listen(const std::stop_token& stop)
{
    const std::stop_callback wakeOnStop(stop, [this] { pipe.wake(); });
    pollfd fds[2] = {{xcb_get_file_descriptor(c.get()), POLLIN, 0}, {pipe.fd(), POLLIN, 0}};
    while (!stop.stop_requested()) {
        while (XcbEvent event {xcb_poll_for_event(c.get())}) {
            if (stop.stop_requested())
                return;
            dispatch(*event, Clock::now());
        }
        if (xcb_connection_has_error(c.get()))
            return;
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN)
            pipe.drain();
    }
}

void XEventListenerXcb::dispatch(const xcb_generic_event_t& event, Clock::time_point readAt)
{
    const std::lock_guard lock(handlersMutex);
    // Stepping by id, not by iterator: a handler may add or remove handlers, itself too.
    auto it = handlers.begin();
    while (it != handlers.end()) {
        const HandlerId id = it->first;
        const std::shared_ptr<Handler> handler = it->second;
        (*handler)(event, readAt);
        it = handlers.upper_bound(id);
    }
}
