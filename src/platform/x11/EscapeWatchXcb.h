#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// The X11 side of EscapeWatch: an X connection of its own that selects XInput 2 raw key
// presses of every master keyboard on the root window, and a thread that reads them.
// `onEscape` runs on that thread with the server time of every press of the Escape key; other
// keys are compared and dropped.
class EscapeWatchXcb {
public:
    explicit EscapeWatchXcb(std::function<void(std::uint32_t)> onEscape);
    // Stops the thread and closes the connection.
    ~EscapeWatchXcb();

    bool isListening() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
