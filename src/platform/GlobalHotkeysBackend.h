#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// What GlobalHotkeys needs of the platform: system-wide key grabs that are checked (a
// combination that another program holds is refused rather than silently lost), taken for
// every lock-key state, and reported once per press however long the key is held. The
// backend compiled in defines create().
//
// grab, ungrab and match are called from one thread (the main thread); `onPress` runs on a
// thread of the backend's, stamped the moment the press was read, and never once the backend
// is destroyed.
class GlobalHotkeysBackend {
public:
    using Clock = std::chrono::steady_clock;
    using PressHandler = std::function<void(std::uint32_t id, Clock::time_point pressedAt)>;

    static std::unique_ptr<GlobalHotkeysBackend> create(PressHandler onPress);

    // Gives back every grab it holds.
    virtual ~GlobalHotkeysBackend() = default;

    // Whether a server answered, so that anything can be grabbed.
    virtual bool isConnected() const = 0;

    // Grabs X keycode `keycode` with KeyMap's modifier bits, for every lock-key state.
    // False, with no grab left behind, when any of the grabs is refused or this process
    // already holds the combination under another id.
    virtual bool grab(std::uint32_t id, std::uint32_t keycode, std::uint32_t modifiers) = 0;
    virtual void ungrab(std::uint32_t id) = 0;

    // The id whose combination a key press with this X keycode and modifier state is; lock
    // keys do not count.
    virtual std::optional<std::uint32_t> match(std::uint32_t keycode, std::uint32_t state) const = 0;
};
