#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The X11 side of GlobalHotkeys: passive key grabs on the root window over an X connection
// of their own, and a thread that listens on it. Grabs are checked, so a combination that
// another client holds is refused rather than silently lost. The connection asks XKB for
// detectable auto-repeat: a held key then repeats its press without releases in between,
// and a press of a key that is already down is dropped.
//
// grab, ungrab and match are called from one thread (the main thread); `onPress` runs on
// the listener thread, stamped the moment the press was read.
class GlobalHotkeysXcb {
public:
    using Clock = std::chrono::steady_clock;
    using PressHandler = std::function<void(std::uint32_t id, Clock::time_point pressedAt)>;

    // Connects to $DISPLAY and starts listening; without a server nothing can be grabbed.
    explicit GlobalHotkeysXcb(PressHandler onPress);
    // Stops the listener and closes the connection (the server drops every grab with it).
    ~GlobalHotkeysXcb();

    bool isConnected() const;

    // Grabs X keycode `keycode` with KeyMap's modifier bits, for every lock-key state.
    // False, with no grab left behind, when any of the grabs is refused or this connection
    // already holds the combination under another id.
    bool grab(std::uint32_t id, std::uint32_t keycode, std::uint32_t modifiers);
    void ungrab(std::uint32_t id);

    // The id whose combination a key press with this X keycode and modifier state is;
    // lock keys do not count.
    std::optional<std::uint32_t> match(std::uint32_t keycode, std::uint32_t state) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
