#include "platform/media/PlayerClock.h"

#include <algorithm>
#include <cmath>

namespace {

// Past this the sound counts as stalled and the clock waits for it.
constexpr double longestRunOn = 0.1;
// How far a report may lie from the running clock before the clock jumps to it, and how much
// of the distance each report takes back (reports come every 5 ms: about 100 ms to settle).
constexpr double largestDrift = 0.05;
constexpr double pull = 0.05;

double secondsBetween(PlayerClock::Clock::time_point from, PlayerClock::Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

void PlayerClock::run(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_mode = Mode::running;
    m_seconds = seconds;
    m_stamp = Clock::now();
}

void PlayerClock::hold(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_mode = Mode::standing;
    m_seconds = seconds;
    m_stamp = Clock::now();
}

void PlayerClock::follow(double seconds, bool playing)
{
    std::lock_guard lock(m_mutex);
    const Clock::time_point stamp = Clock::now();
    if (m_mode == Mode::following && playing && m_soundPlaying) {
        // Each report is off by up to a step either way; the clock runs at wall speed and is
        // drawn a little towards every report, so the steps average out. A report far off
        // (the sound stood still, or jumped) is taken as it is.
        const double predicted = m_seconds + std::min(secondsBetween(m_stamp, stamp), longestRunOn);
        const double error = seconds - predicted;
        m_seconds = std::abs(error) > largestDrift ? seconds : predicted + error * pull;
        m_stamp = stamp;
        return;
    }
    m_mode = Mode::following;
    m_seconds = seconds;
    m_stamp = stamp;
    m_soundPlaying = playing;
}

double PlayerClock::now() const
{
    return at(Clock::now());
}

double PlayerClock::at(Clock::time_point when) const
{
    std::lock_guard lock(m_mutex);
    const double elapsed = std::max(0.0, secondsBetween(m_stamp, when));
    switch (m_mode) {
    case Mode::standing:
        return m_seconds;
    case Mode::running:
        return m_seconds + elapsed;
    case Mode::following:
        return m_soundPlaying ? m_seconds + std::min(elapsed, longestRunOn) : m_seconds;
    }
    return m_seconds;
}

bool PlayerClock::followsSound() const
{
    std::lock_guard lock(m_mutex);
    return m_mode == Mode::following;
}
