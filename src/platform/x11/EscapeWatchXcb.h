#pragma once

#include "platform/EscapeWatchBackend.h"
#include "platform/x11/XEventListenerXcb.h"

#include <optional>

// The X11 side of EscapeWatch: XInput 2 raw key presses of every master keyboard, selected on
// the root window through the shared X event listener. Presses of other keys are compared and
// dropped on the listener's thread.
class EscapeWatchXcb final : public EscapeWatchBackend {
public:
    EscapeWatchXcb(std::shared_ptr<XEventListenerXcb> listener, std::function<void(std::uint32_t)> onEscape);
    // Stops the listening; the raw events are deselected unless another user wants them.
    ~EscapeWatchXcb() override;

    bool isListening() const override;

private:
    std::shared_ptr<XEventListenerXcb> listener;
    std::optional<XEventListenerXcb::HandlerId> handler;
};
