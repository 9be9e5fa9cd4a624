// The one X event listener on a real X server: raw XInput 2 events selected for the handlers
// that ask for them, handlers added and removed while events stream in, a server that goes.
#include "platform/x11/XEventListenerXcb.h"

#include "support/OtherXClient.h"
#include "support/PrivateDisplay.h"
#include "support/XTools.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <xcb/xinput.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// X keycode (evdev + 8) of the A key.
constexpr std::uint32_t keyA = 38;

// The XInput events one handler saw, as (event type, detail) pairs; read on the test's thread.
class RawLog {
public:
    XEventListenerXcb::Handler handler(const XEventListenerXcb& listener)
    {
        return [this, &listener](const xcb_generic_event_t& event, XEventListenerXcb::Clock::time_point) {
            const std::optional<std::uint16_t> type = listener.xinputEventType(event);
            if (!type)
                return;
            const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
            const std::lock_guard lock(mutex);
            seen.emplace_back(*type, raw.detail);
        };
    }
    bool has(std::uint16_t type, std::optional<std::uint32_t> detail = std::nullopt)
    {
        const std::lock_guard lock(mutex);
        for (const auto& [seenType, seenDetail] : seen) {
            if (seenType == type && (!detail || seenDetail == *detail))
                return true;
        }
        return false;
    }
    bool isEmpty()
    {
        const std::lock_guard lock(mutex);
        return seen.empty();
    }
    void clear()
    {
        const std::lock_guard lock(mutex);
        seen.clear();
    }

private:
    std::mutex mutex;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> seen;
};

bool xdotool(std::initializer_list<const char*> arguments)
{
    QStringList list;
    for (const char* argument : arguments)
        list << QString::fromLatin1(argument);
    return XTools::xdotool(list);
}

// Sends client messages from a connection of its own to a window that the listener's
// connection created: sent with an empty event mask, they go to that window's creator.
class MessageStream {
public:
    explicit MessageStream(XEventListenerXcb& listener)
    {
        xcb_connection_t* own = listener.connection();
        window = xcb_generate_id(own);
        xcb_create_window(own, XCB_COPY_FROM_PARENT, window, listener.root(), 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(own);
        sender = std::jthread([this](const std::stop_token& stop) {
            xcb_connection_t* c = xcb_connect(nullptr, nullptr);
            while (!stop.stop_requested() && !xcb_connection_has_error(c)) {
                xcb_client_message_event_t message {};
                message.response_type = XCB_CLIENT_MESSAGE;
                message.format = 32;
                message.window = window;
                message.type = XCB_ATOM_CARDINAL;
                xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
                xcb_flush(c);
                std::this_thread::sleep_for(200us);
            }
            xcb_disconnect(c);
        });
    }

private:
    xcb_window_t window = XCB_WINDOW_NONE;
    std::jthread sender;
};

bool isClientMessage(const xcb_generic_event_t& event)
{
    return (event.response_type & 0x7f) == XCB_CLIENT_MESSAGE;
}

} // namespace

TEST(XEventListener, RawEventsReachTheHandlersThatAskedForThem)
{
    // Presses keys and buttons: on a server of its own.
    if (ranOnPrivateDisplay())
        return;
    XEventListenerXcb listener;
    ASSERT_TRUE(listener.isConnected());
    ASSERT_TRUE(listener.hasXInput2());
    RawLog keys, pointer, bystander;
    const auto keysId = listener.add(keys.handler(listener), XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS);
    const auto pointerId = listener.add(
        pointer.handler(listener), XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION);
    // Asks for nothing, and sees what the others asked for.
    const auto bystanderId = listener.add(bystander.handler(listener));
    ASSERT_TRUE(keysId && pointerId && bystanderId);

    // Another client holds the key: the raw press comes all the same, and the key stays theirs.
    OtherXClient other;
    ASSERT_TRUE(other.grab(std::uint8_t(keyA), 0));
    ASSERT_TRUE(xdotool({"key", "a"}));
    EXPECT_TRUE(XTools::waitUntil([&] { return keys.has(XCB_INPUT_RAW_KEY_PRESS, keyA); }));
    EXPECT_TRUE(XTools::waitUntil([&] { return other.presses() == 1; }));
    ASSERT_TRUE(xdotool({"mousemove_relative", "--", "-50", "-50", "click", "1"}));
    EXPECT_TRUE(XTools::waitUntil([&] { return pointer.has(XCB_INPUT_RAW_BUTTON_PRESS, 1); }));
    EXPECT_TRUE(pointer.has(XCB_INPUT_RAW_MOTION));
    EXPECT_TRUE(bystander.has(XCB_INPUT_RAW_KEY_PRESS, keyA));
    EXPECT_TRUE(bystander.has(XCB_INPUT_RAW_BUTTON_PRESS, 1));

    // Nobody wants key presses any more: they are deselected. The server sends events in
    // order, so once the click is in, a key press sent before it would be too.
    listener.remove(*keysId);
    keys.clear();
    bystander.clear();
    ASSERT_TRUE(xdotool({"key", "a", "click", "1"}));
    ASSERT_TRUE(XTools::waitUntil([&] { return bystander.has(XCB_INPUT_RAW_BUTTON_PRESS, 1); }));
    EXPECT_FALSE(bystander.has(XCB_INPUT_RAW_KEY_PRESS));
    EXPECT_TRUE(keys.isEmpty());

    // Two handlers want button presses; one going leaves them selected for the other.
    RawLog second;
    const auto secondId = listener.add(second.handler(listener), XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS);
    ASSERT_TRUE(secondId);
    listener.remove(*pointerId);
    listener.remove(*pointerId);
    ASSERT_TRUE(xdotool({"click", "3"}));
    EXPECT_TRUE(XTools::waitUntil([&] { return second.has(XCB_INPUT_RAW_BUTTON_PRESS, 3); }));
    other.ungrab(std::uint8_t(keyA), 0);
}

TEST(XEventListener, RemovedHandlerIsNeverCalledAgain)
{
    XEventListenerXcb listener;
    ASSERT_TRUE(listener.isConnected());
    MessageStream stream(listener);

    // remove() from another thread waits for the call that is running.
    std::atomic<int> calls {0};
    std::atomic<bool> isRunning {false};
    const auto slow = listener.add([&](const xcb_generic_event_t& event, XEventListenerXcb::Clock::time_point) {
        if (!isClientMessage(event))
            return;
        isRunning = true;
        std::this_thread::sleep_for(2ms);
        ++calls;
        isRunning = false;
    });
    ASSERT_TRUE(slow);
    ASSERT_TRUE(XTools::waitUntil([&] { return calls > 20; }));
    listener.remove(*slow);
    EXPECT_FALSE(isRunning);
    const int callsAtRemoval = calls;

    // A handler removes itself from inside; the others go on being called.
    std::atomic<XEventListenerXcb::HandlerId> selfId {0};
    std::atomic<int> selfCalls {0};
    std::atomic<int> otherCalls {0};
    const auto self = listener.add([&](const xcb_generic_event_t& event, XEventListenerXcb::Clock::time_point) {
        if (!isClientMessage(event) || selfId == 0)
            return;
        ++selfCalls;
        listener.remove(selfId);
    });
    ASSERT_TRUE(self);
    selfId = *self;
    const auto other = listener.add([&](const xcb_generic_event_t& event, XEventListenerXcb::Clock::time_point) {
        if (isClientMessage(event))
            ++otherCalls;
    });
    ASSERT_TRUE(other);
    ASSERT_TRUE(XTools::waitUntil([&] { return otherCalls > 20; }));
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(calls, callsAtRemoval);
}

TEST(XEventListener, StopsCleanlyWhileEventsStreamIn)
{
    auto listener = std::make_unique<XEventListenerXcb>();
    ASSERT_TRUE(listener->isConnected());
    MessageStream stream(*listener);
    std::atomic<int> calls {0};
    ASSERT_TRUE(listener->add([&](const xcb_generic_event_t& event, XEventListenerXcb::Clock::time_point) {
        if (isClientMessage(event))
            ++calls;
    }));
    ASSERT_TRUE(XTools::waitUntil([&] { return calls > 20; }));
    listener.reset();
    const int callsAtStop = calls;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(calls, callsAtStop);
}

TEST(XEventListener, NoticesTheServerGoing)
{
    const auto nothing = [](const xcb_generic_event_t&, XEventListenerXcb::Clock::time_point) {};
    {
        XEventListenerXcb missing(":65432");
        EXPECT_FALSE(missing.isConnected());
        EXPECT_EQ(missing.connection(), nullptr);
        EXPECT_FALSE(missing.add(nothing));
    }

    PrivateXServer server;
    ASSERT_FALSE(server.display().isEmpty()) << server.errors().toStdString();
    XEventListenerXcb listener(server.display().toLatin1().constData());
    ASSERT_TRUE(listener.isConnected());
    ASSERT_TRUE(listener.add(nothing, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS));
    server.kill();
    // The listener's thread reads the closed socket; nothing else touches the connection.
    EXPECT_TRUE(XTools::waitUntil([&] { return !listener.isConnected(); }));
    EXPECT_FALSE(listener.add(nothing));
}
