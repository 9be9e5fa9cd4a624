#include "platform/x11/EscapeWatchXcb.h"

#include "platform/KeyMap.h"

#include <xcb/xinput.h>

namespace {

constexpr std::uint32_t kEscape = 53;

} // namespace

std::unique_ptr<EscapeWatchBackend> EscapeWatchBackend::create(std::function<void(std::uint32_t)> onEscape)
{
    return std::make_unique<EscapeWatchXcb>(XEventListenerXcb::shared(), std::move(onEscape));
}

EscapeWatchXcb::EscapeWatchXcb(
    std::shared_ptr<XEventListenerXcb> eventListener, std::function<void(std::uint32_t)> onEscape)
    : listener(std::move(eventListener))
{
    const std::optional<std::uint32_t> escape = KeyMap::xKeycode(kEscape);
    if (!escape || *escape > 255)
        return;
    handler = listener->add(
        [escape = *escape, onEscape = std::move(onEscape), events = listener.get()](
            const xcb_generic_event_t& event, XEventListenerXcb::Clock::time_point) {
            if (events->xinputEventType(event) != XCB_INPUT_RAW_KEY_PRESS)
                return;
            const auto& press = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
            if (press.detail == escape)
                onEscape(press.time);
        },
        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS);
}

EscapeWatchXcb::~EscapeWatchXcb()
{
    if (handler)
        listener->remove(*handler);
}

bool EscapeWatchXcb::isListening() const
{
    return handler && listener->isConnected();
}
