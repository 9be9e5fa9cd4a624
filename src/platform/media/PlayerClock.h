#pragma once

#include <QtGlobal>

#include <chrono>
#include <mutex>
#include <optional>

// The player's time in timeline seconds, read by the picture and the editor and set by the
// sound. It runs on the monotonic clock, stands (paused), waits for the sound to start, or
// follows the sound the device has played. The device tells its buffer in steps, so single
// reports jitter by a step: while the sound plays, the clock runs at wall speed and is drawn
// a little towards each report; a report far off is taken as it is.
//
// Within one order the time told never goes back: a followed sound that falls behind it (a
// device that stalls a moment) holds it until the sound passes it again.
//
// The picture never stands for the sound longer than `patience`: a device that does not start,
// stops moving or stops reporting is waited for that long, then the clock runs on by itself
// (it "gives up"), and the sound must join it where it stands.
//
// Every order of the player (`run`, `hold`, `wait`) opens a new order number. The sound
// device works for one order at a time and names it; what it asks for an order that is over
// comes from a stream the player has already left and changes nothing, so the player never
// waits for the device to take in a pause or a seek. Thread-safe.
class PlayerClock {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr double patience = 0.5;

    // The player's orders; each returns the new order number.
    // Runs on the monotonic clock from `seconds`.
    quint64 run(double seconds);
    // Stands at `seconds` until the next order.
    quint64 hold(double seconds);
    // Stands at `seconds` until the sound reports, at most `patience`.
    quint64 wait(double seconds);

    // The sound device's side: each applies only while `order` is the current one.
    bool isCurrent(quint64 order) const;
    // Runs on by itself from where it stands now (the device is gone): the picture, which may
    // have run on alone while the device was tried, never goes back.
    bool runOnFor(quint64 order);
    bool waitFor(quint64 order, double seconds);
    // The device has played up to `seconds` by now; `playing` is false while it stands. Not
    // taken once the clock has given up on the sound.
    bool follow(quint64 order, double seconds, bool playing);
    // Whether the clock has stopped waiting for the sound of `order`.
    bool gaveUp(quint64 order) const;
    // When the clock has given up: it runs on by itself from where it is now, no longer
    // waiting; the position is returned.
    std::optional<double> goOnAlone(quint64 order);

    // The time now; within one order it never goes back.
    double now() const;
    // The time at `when` as the clock stands now, whatever was told before.
    double at(Clock::time_point when) const;
    // Whether the sound leads (it has reported since the last order, and the clock has not
    // given up on it).
    bool followsSound() const;

private:
    enum class Mode { standing, running, waiting, following };
    void set(Mode mode, double seconds);
    bool gaveUpAt(Clock::time_point when) const;
    double atLocked(Clock::time_point when) const;

    mutable std::mutex m_mutex;
    quint64 m_order = 0;
    Mode m_mode = Mode::standing;
    double m_seconds = 0;
    Clock::time_point m_stamp = Clock::now();
    bool m_soundPlaying = false;
    Clock::time_point m_standingSince = m_stamp; // since when the followed sound stands
    mutable double m_latest = 0;                 // the latest time told for this order
};
