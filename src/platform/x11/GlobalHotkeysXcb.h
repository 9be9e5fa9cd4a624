#pragma once

#include "platform/GlobalHotkeysBackend.h"
#include "platform/x11/XEventListenerXcb.h"

// The X11 side of GlobalHotkeys: checked passive key grabs on the root window, made on the
// shared X event listener's connection, whose thread reports their presses. The connection
// asks XKB for detectable auto-repeat: a held key then repeats its press without releases in
// between, and a press of a key that is already down is dropped.
class GlobalHotkeysXcb final : public GlobalHotkeysBackend {
public:
    GlobalHotkeysXcb(std::shared_ptr<XEventListenerXcb> listener, PressHandler onPress);
    // Stops reporting and gives back every grab: the connection may live on for other users.
    ~GlobalHotkeysXcb() override;

    bool isConnected() const override;
    bool grab(std::uint32_t id, std::uint32_t keycode, std::uint32_t modifiers) override;
    void ungrab(std::uint32_t id) override;
    std::optional<std::uint32_t> match(std::uint32_t keycode, std::uint32_t state) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
