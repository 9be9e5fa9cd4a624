#pragma once

#include <QtGlobal>

#include <chrono>
#include <mutex>

// The player's time in timeline seconds, read by the picture and the editor and set by the
// sound. It runs on the monotonic clock, stands (paused), waits for the sound to start (at
// most `soundGrace`, after which it runs on by itself and the late sound joins it), or follows
// the sound the device has played. The device tells its buffer in steps, so single reports
// jitter by a step: while the sound plays, the clock runs at wall speed and is drawn a little
// towards each report; a report far off, or a sound that stands, is taken as it is.
//
// The player's own orders (run, hold, wait for the sound) each begin a new run of the clock
// and return its number; the sound's reports name the run they belong to, and those of an
// older run are ignored, so a sound that answers late never moves a clock that was stopped or
// moved meanwhile. Thread-safe.
class PlayerClock {
public:
    using Clock = std::chrono::steady_clock;

    // The longest the picture stands waiting for the sound to start.
    static constexpr double soundGrace = 0.5;

    // Runs on the monotonic clock from `seconds`.
    quint64 run(double seconds);
    // Stands at `seconds`.
    quint64 hold(double seconds);
    // Stands at `seconds` until the sound reports, at most `soundGrace`; then runs on.
    quint64 awaitSound(double seconds);

    // From the sound, for run `run` only:
    // the device has played up to `seconds` by now; `playing` is false while it stands;
    void follow(quint64 run, double seconds, bool playing);
    // the stream opens again: the clock waits for it once more, from `seconds`;
    void awaitSoundAgain(quint64 run, double seconds);
    // no device is left: the clock runs on by itself from `seconds`.
    void runAlone(quint64 run, double seconds);

    double now() const;
    double at(Clock::time_point when) const;
    // Whether the sound leads (it has reported since the last order).
    bool followsSound() const;
    // Whether `run` is the current run.
    bool isCurrent(quint64 run) const;
    // Whether `run` is current and its clock goes on without the sound (the wait for it has
    // run out, or there is no device): sound that starts now has to join the clock.
    bool runsWithoutSound(quint64 run) const;

private:
    enum class Mode { standing, running, waiting, following };
    void set(Mode mode, double seconds);
    double atLocked(Clock::time_point when) const;

    mutable std::mutex m_mutex;
    quint64 m_run = 0;
    Mode m_mode = Mode::standing;
    double m_seconds = 0;
    Clock::time_point m_stamp = Clock::now();
    bool m_soundPlaying = false;
};
