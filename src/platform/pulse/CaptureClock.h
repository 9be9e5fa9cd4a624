#pragma once

#include <cstdint>
#include <limits>
#include <optional>

// Stamps the blocks of one sound capture on MonotonicClock from the count of samples the source
// delivered, so a capture thread that runs late on a busy machine does not move its sound.
// Each block comes with an observation: the moment its first sample was taken as the capture
// sees it on arrival (now less the sound still waiting to be read). Late threads and delivery
// only make observations later, never earlier, so the clock follows the earliest of them: an
// observation earlier than the count says moves the clock back at once, and the earliest
// observation of each window (three seconds) that is later than the count moves it forward, which
// keeps a real gap in the source (sound the server dropped) a gap of its length and follows a
// source whose rate drifts. A hole the server announces moves the count on by its length.
class CaptureClock {
public:
    explicit CaptureClock(int sampleRateHz, std::int64_t windowUs = 3000000);

    // The stamp of the first sample of the next `frames` frames, observed taken at `observedUs`.
    std::int64_t stamp(int frames, std::int64_t observedUs);
    // `frames` frames the source did not deliver: the next block starts that much later.
    void skip(int frames);

private:
    std::int64_t countedUs() const;

    const int rate;
    const std::int64_t windowUs;
    std::optional<std::int64_t> anchorUs; // the moment of the first frame counted
    std::int64_t frames = 0;              // frames counted since the anchor
    std::int64_t windowStartUs = 0;
    std::int64_t windowLateUs = std::numeric_limits<std::int64_t>::max();
};
