#pragma once

#include "platform/x11/WakePipe.h"
#include "platform/x11/XcbConnection.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// A connection to the X server whose events a thread of its own reads and hands to every
// registered handler: the key presses of passive grabs, XInput 2 raw key, button and motion
// events selected on the root window, whatever a handler's requests make the server send.
// Each handler sees every event and keeps what it knows; events nobody keeps are dropped.
//
// Any thread may add and remove handlers and send requests on connection(). A thread that
// waits on that connection for a reply or a request check should call wake() afterwards:
// reading the answer may have taken events off the socket along with it, and the listener
// would not look at them before the next event arrives.
//
// Destroying the listener stops its thread (handlers are no longer called once it returns) and
// closes the connection, which ends every grab and selection made on it. Never let the last
// owner go from inside a handler.
class XEventListenerXcb {
public:
    using Clock = std::chrono::steady_clock;
    // Runs on the listener thread; `readAt` is the moment the event was read from the server.
    // It must not wait for a thread that may be adding or removing a handler.
    using Handler = std::function<void(const xcb_generic_event_t& event, Clock::time_point readAt)>;
    using HandlerId = std::uint64_t;

    // The listener on $DISPLAY that every part of the process shares: made on first use, closed
    // when its last user lets it go, made anew by the next one.
    static std::shared_ptr<XEventListenerXcb> shared();

    // Connects to `display` (nullptr: $DISPLAY) and starts listening.
    explicit XEventListenerXcb(const char* display = nullptr);
    ~XEventListenerXcb();
    XEventListenerXcb(const XEventListenerXcb&) = delete;
    XEventListenerXcb& operator=(const XEventListenerXcb&) = delete;

    // False when no server answered, or once the server has gone away.
    bool isConnected() const;
    // Null when no server answered.
    xcb_connection_t* connection() const { return c.get(); }
    xcb_window_t root() const { return rootWindow; }
    // Whether the server offers XInput 2, which raw events need.
    bool hasXInput2() const { return xinputOpcode.has_value(); }

    // The XInput 2 event type of `event` (XCB_INPUT_RAW_KEY_PRESS …) when it is one of
    // XInput's generic events; nullopt for any other event.
    std::optional<std::uint16_t> xinputEventType(const xcb_generic_event_t& event) const;

    // Registers `handler`. `xinputEvents` (XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | …) are
    // selected on the root window for every master device for as long as it stays registered;
    // raw events then arrive whichever window has the focus or holds a grab, and are taken from
    // no one. Nullopt, with nothing registered, when there is no connection, the server lacks
    // XInput 2 for the events asked for, or it refused the selection.
    std::optional<HandlerId> add(Handler handler, std::uint32_t xinputEvents = 0);
    // Once this returns the handler runs no more and is never called again (called from the
    // handler itself: once the handler returns). Its events are deselected unless another
    // handler still wants them. An unknown id does nothing.
    void remove(HandlerId id);

    void wake() const { pipe.wake(); }

private:
    void listen(const std::stop_token& stop);
    void dispatch(const xcb_generic_event_t& event, Clock::time_point readAt);
    // Selects the union of every registered handler's XInput events; under selectionMutex.
    bool selectXInputEvents();

    XcbConnection c;
    xcb_window_t rootWindow = XCB_WINDOW_NONE;
    std::optional<std::uint8_t> xinputOpcode;
    WakePipe pipe;

    std::mutex selectionMutex;
    std::map<HandlerId, std::uint32_t> xinputMasks; // of the handlers that want any
    std::uint32_t selected = 0;

    // Held while a handler runs, so that remove() waits for it; recursive, so that a handler
    // may add or remove handlers.
    std::recursive_mutex handlersMutex;
    std::map<HandlerId, std::shared_ptr<Handler>> handlers;
    HandlerId nextId = 1;

    // Declared last: stopped and joined before anything it uses goes.
    std::jthread thread;
};
