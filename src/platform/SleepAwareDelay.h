#pragma once

#include <QObject>

#include <chrono>
#include <functional>

// Short waits of the user interface that keep counting while the computer sleeps
// (CLOCK_BOOTTIME), unlike QTimer, whose monotonic clock stops during suspend.
namespace SleepAwareDelay {

// Call on the main thread. Runs `fn` on the main thread once `delay` has passed, unless
// `context` has been destroyed by then (then nothing runs). `context` must not be null.
void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn);

// The clock behind `after`. Tests install a manual clock; nullptr restores the real one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) = 0;
};
void setClock(Clock* clock);

} // namespace SleepAwareDelay
