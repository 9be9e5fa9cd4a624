#pragma once

#include "app/hotkeys/KeyCombo.h"

#include <chrono>
#include <cstdint>
#include <functional>

// One registered global hot key and what it runs. The registration lasts as long as the
// object (or until unregister); ids are never reused within the process. All presses go
// through one handler, which runs the action on the main thread. Main thread only.
class Hotkey {
public:
    using Clock = std::chrono::steady_clock;

    // A press handled this long after it happened is dropped: the main thread was busy and
    // the user has moved on.
    static constexpr std::chrono::milliseconds staleAfter {1500};

    // Registers the combination system-wide. When the system refuses it (another program
    // holds it, an earlier hot key of this process has it, or there is no X server) the
    // hot key exists but never fires, and isRegistered is false.
    Hotkey(std::uint32_t keyCode, std::uint32_t modifiers, std::function<void()> action);
    Hotkey(Hotkey&& other) noexcept;
    Hotkey& operator=(Hotkey&& other) noexcept;
    Hotkey(const Hotkey&) = delete;
    Hotkey& operator=(const Hotkey&) = delete;
    ~Hotkey();

    std::uint32_t id() const { return m_id; }
    KeyCombo combo() const { return m_combo; }
    bool isRegistered() const { return m_registered; }

    // Gives the combination back and forgets the action; a second call does nothing.
    void unregister();

    // The one handler: a press of hot key `id` that happened at `pressedAt`. A stale press
    // is dropped. While a modal dialog is open the dialog is dismissed first and the action
    // runs once its loop has ended. An id that is no longer registered does nothing.
    static void handle(std::uint32_t id, Clock::time_point pressedAt);

private:
    std::uint32_t m_id = 0; // 0: moved from or unregistered
    KeyCombo m_combo;
    bool m_registered = false;
};
