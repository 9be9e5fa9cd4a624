#pragma once

#include <chrono>
#include <mutex>

// The player's time in timeline seconds, read by the picture and the editor and set by the
// sound. It runs on the monotonic clock, stands (paused, or while the sound starts), or
// follows the sound the device has played. The device tells its buffer in steps, so single
// reports jitter by a step: while the sound plays, the clock runs at wall speed and is drawn
// a little towards each report; a report far off, or a sound that stands, is taken as it is.
// Thread-safe.
class PlayerClock {
public:
    using Clock = std::chrono::steady_clock;

    // Runs on the monotonic clock from `seconds`.
    void run(double seconds);
    // Stands at `seconds`.
    void hold(double seconds);
    // The device has played up to `seconds` by now; `playing` is false while it stands.
    void follow(double seconds, bool playing);

    double now() const;
    double at(Clock::time_point when) const;
    // Whether the sound leads (it has reported since the last run or hold).
    bool followsSound() const;

private:
    enum class Mode { standing, running, following };
    mutable std::mutex m_mutex;
    Mode m_mode = Mode::standing;
    double m_seconds = 0;
    Clock::time_point m_stamp = Clock::now();
    bool m_soundPlaying = false;
};
