#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// What EscapeWatch needs of the platform: raw key presses of every keyboard, whoever has the
// focus or a grab, compared with the Escape key and dropped. The backend compiled in defines
// create().
class EscapeWatchBackend {
public:
    // `onEscape` runs on a thread of the backend's with the server time of every press of
    // the Escape key; it is never called once the backend is destroyed.
    static std::unique_ptr<EscapeWatchBackend> create(std::function<void(std::uint32_t serverTime)> onEscape);

    virtual ~EscapeWatchBackend() = default;

    // Whether the presses can be seen at all.
    virtual bool isListening() const = 0;
};
