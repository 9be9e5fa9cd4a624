#include "platform/x11/EscapeWatchXcb.h"

#include "platform/KeyMap.h"
#include "platform/x11/XcbReply.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

namespace {

constexpr std::uint32_t kEscape = 53;

} // namespace

struct EscapeWatchXcb::Impl {
    std::function<void(std::uint32_t)> onEscape;
    xcb_connection_t* c = nullptr;
    std::uint8_t xinputOpcode = 0;
    xcb_keycode_t escape = 0;
    int wake[2] = {-1, -1};
    std::atomic<bool> stopping {false};
    std::thread listener;

    void listen();
};

EscapeWatchXcb::EscapeWatchXcb(std::function<void(std::uint32_t)> onEscape)
    : d(std::make_unique<Impl>())
{
    d->onEscape = std::move(onEscape);
    const std::optional<std::uint32_t> escape = KeyMap::xKeycode(kEscape);
    if (!escape || *escape > 255)
        return;
    d->escape = static_cast<xcb_keycode_t>(*escape);

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
    const auto version = xinput && xinput->present
        ? xcbReply(xcb_input_xi_query_version_reply, c, xcb_input_xi_query_version(c, 2, 0))
        : XcbReply<xcb_input_xi_query_version_reply_t>();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (!version || version->major_version < 2 || screens.rem == 0 || ::pipe2(d->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        xcb_disconnect(c);
        return;
    }
    d->xinputOpcode = xinput->major_opcode;

    // Raw events go to the root window of every client that asks, whoever has the focus,
    // and take nothing away from the focused program.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
    const xcb_void_cookie_t selected = xcb_input_xi_select_events_checked(c, screens.data->root, 1, &selection.head);
    if (!xcbSucceeded(c, selected)) {
        ::close(d->wake[0]);
        ::close(d->wake[1]);
        xcb_disconnect(c);
        return;
    }
    d->c = c;
    d->listener = std::thread([impl = d.get()] { impl->listen(); });
}

EscapeWatchXcb::~EscapeWatchXcb()
{
    if (!d->c)
        return;
    d->stopping = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(d->wake[1], &byte, 1);
    d->listener.join();
    xcb_disconnect(d->c);
    ::close(d->wake[0]);
    ::close(d->wake[1]);
}

bool EscapeWatchXcb::isListening() const
{
    return d->c && !xcb_connection_has_error(d->c);
}

void EscapeWatchXcb::Impl::listen()
{
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake[0], POLLIN, 0}};
    while (!stopping.load()) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            bool isEscape = false;
            std::uint32_t time = 0;
            if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
                const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
                if (generic->extension == xinputOpcode && generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
                    const auto* press = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
                    isEscape = press->detail == escape;
                    time = press->time;
                }
            }
            std::free(event);
            if (isEscape && !stopping.load())
                onEscape(time);
        }
        if (xcb_connection_has_error(c))
            return;
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN) {
            char buffer[64];
            while (::read(wake[0], buffer, sizeof buffer) > 0) {}
        }
    }
}
