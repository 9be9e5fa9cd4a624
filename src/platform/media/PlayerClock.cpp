#include "platform/media/PlayerClock.h"

#include <algorithm>
#include <cmath>

namespace {

// Past this without a report the sound counts as stalled and the clock waits for it.
constexpr double longestRunOn = 0.1;
// How far a report may lie from the running clock before the clock jumps to it, and how much
// of the distance each report takes back (reports come every 5 ms: about 100 ms to settle).
constexpr double largestDrift = 0.05;
constexpr double pull = 0.05;

double secondsBetween(PlayerClock::Clock::time_point from, PlayerClock::Clock::time_point to)
{
    return std::max(0.0, std::chrono::duration<double>(to - from).count());
}

} // namespace

void PlayerClock::set(Mode mode, double seconds)
{
    m_mode = mode;
    m_seconds = seconds;
    m_stamp = Clock::now();
    m_latest = seconds;
}

quint64 PlayerClock::run(double seconds)
{
    std::lock_guard lock(m_mutex);
    set(Mode::running, seconds);
    return ++m_order;
}

quint64 PlayerClock::hold(double seconds)
{
    std::lock_guard lock(m_mutex);
    set(Mode::standing, seconds);
    return ++m_order;
}

quint64 PlayerClock::wait(double seconds)
{
    std::lock_guard lock(m_mutex);
    set(Mode::waiting, seconds);
    return ++m_order;
}

bool PlayerClock::isCurrent(quint64 order) const
{
    std::lock_guard lock(m_mutex);
    return order == m_order;
}

bool PlayerClock::runOnFor(quint64 order)
{
    std::lock_guard lock(m_mutex);
    if (order != m_order)
        return false;
    const Clock::time_point when = Clock::now();
    m_seconds = atLocked(when);
    m_mode = Mode::running;
    m_stamp = when;
    return true;
}

bool PlayerClock::waitFor(quint64 order, double seconds)
{
    std::lock_guard lock(m_mutex);
    if (order != m_order)
        return false;
    set(Mode::waiting, seconds);
    return true;
}

bool PlayerClock::follow(quint64 order, double seconds, bool playing)
{
    std::lock_guard lock(m_mutex);
    const Clock::time_point stamp = Clock::now();
    if (order != m_order || gaveUpAt(stamp))
        return false;
    if (m_mode == Mode::following && playing && m_soundPlaying) {
        // Each report is off by up to a step either way; the clock runs at wall speed and is
        // drawn a little towards every report, so the steps average out. A report far off
        // (the sound stood still, or jumped) is taken as it is.
        const double predicted = m_seconds + std::min(secondsBetween(m_stamp, stamp), longestRunOn);
        const double error = seconds - predicted;
        m_seconds = std::abs(error) > largestDrift ? seconds : predicted + error * pull;
        m_stamp = stamp;
        return true;
    }
    if (!playing && !(m_mode == Mode::following && !m_soundPlaying))
        m_standingSince = stamp;
    m_mode = Mode::following;
    m_seconds = seconds;
    m_stamp = stamp;
    m_soundPlaying = playing;
    return true;
}

bool PlayerClock::gaveUpAt(Clock::time_point when) const
{
    switch (m_mode) {
    case Mode::standing:
    case Mode::running:
        return false;
    case Mode::waiting:
        return secondsBetween(m_stamp, when) > patience;
    case Mode::following:
        return m_soundPlaying ? secondsBetween(m_stamp, when) > longestRunOn + patience
                              : secondsBetween(m_standingSince, when) > patience;
    }
    return false;
}

bool PlayerClock::gaveUp(quint64 order) const
{
    std::lock_guard lock(m_mutex);
    return order == m_order && gaveUpAt(Clock::now());
}

std::optional<double> PlayerClock::goOnAlone(quint64 order)
{
    std::lock_guard lock(m_mutex);
    const Clock::time_point when = Clock::now();
    if (order != m_order || !gaveUpAt(when))
        return std::nullopt;
    const double seconds = atLocked(when);
    m_mode = Mode::running;
    m_seconds = seconds;
    m_stamp = when;
    return seconds;
}

double PlayerClock::now() const
{
    std::lock_guard lock(m_mutex);
    // A sound that stood behind the time already told (a device that stalled a moment, or
    // joined a step behind the picture) holds the time until it passes it.
    m_latest = std::max(m_latest, atLocked(Clock::now()));
    return m_latest;
}

double PlayerClock::at(Clock::time_point when) const
{
    std::lock_guard lock(m_mutex);
    return atLocked(when);
}

double PlayerClock::atLocked(Clock::time_point when) const
{
    const double elapsed = secondsBetween(m_stamp, when);
    switch (m_mode) {
    case Mode::standing:
        return m_seconds;
    case Mode::running:
        return m_seconds + elapsed;
    case Mode::waiting:
        return m_seconds + std::max(0.0, elapsed - patience);
    case Mode::following:
        if (!m_soundPlaying)
            return m_seconds + std::max(0.0, secondsBetween(m_standingSince, when) - patience);
        // Reports stopped coming: a little on at wall speed, then stand, then run on alone.
        return m_seconds + std::min(elapsed, longestRunOn) + std::max(0.0, elapsed - longestRunOn - patience);
    }
    return m_seconds;
}

bool PlayerClock::followsSound() const
{
    std::lock_guard lock(m_mutex);
    return m_mode == Mode::following && !gaveUpAt(Clock::now());
}
