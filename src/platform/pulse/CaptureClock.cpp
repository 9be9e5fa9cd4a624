#include "platform/pulse/CaptureClock.h"

#include <algorithm>

CaptureClock::CaptureClock(int sampleRateHz, std::int64_t window)
    : rate(sampleRateHz)
    , windowUs(window)
{
}

std::int64_t CaptureClock::countedUs() const
{
    return *anchorUs + frames * 1000000 / rate;
}

std::int64_t CaptureClock::stamp(int blockFrames, std::int64_t observedUs)
{
    if (!anchorUs) {
        anchorUs = observedUs;
        windowStartUs = observedUs;
    }
    const std::int64_t late = observedUs - countedUs();
    if (late < 0) {
        *anchorUs += late;
        windowLateUs = 0; // later observations of the window are measured from this one
    } else {
        windowLateUs = std::min(windowLateUs, late);
    }
    if (observedUs - windowStartUs >= windowUs) {
        if (windowLateUs != std::numeric_limits<std::int64_t>::max())
            *anchorUs += windowLateUs;
        windowLateUs = std::numeric_limits<std::int64_t>::max();
        windowStartUs = observedUs;
    }
    const std::int64_t at = countedUs();
    frames += std::max(blockFrames, 0);
    return at;
}

void CaptureClock::skip(int skipped)
{
    frames += std::max(skipped, 0);
}
