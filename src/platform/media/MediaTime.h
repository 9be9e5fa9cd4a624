#pragma once

#include <QtGlobal>

#include <cmath>

// Composition time: whole ticks of 1/600 s. 600 is divisible by 24, 25, 30, 50 and 60, so
// the frame borders of the usual rates fall on whole ticks and sums of ticks never drift.
namespace MediaTime {

constexpr qint64 ticksPerSecond = 600;

// Seconds to the nearest tick (halves away from zero).
inline qint64 ticks(double seconds)
{
    return qint64(std::llround(seconds * ticksPerSecond));
}
inline double seconds(qint64 ticks)
{
    return double(ticks) / ticksPerSecond;
}

} // namespace MediaTime
