#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// Mixes the sound of streams that come and go (the programs playing on an output) into one
// continuous sound whose samples follow MonotonicClock from `originUs` on: silence where no
// stream plays, every stream added at its stamp. A block goes out once every stream that is
// delivering has delivered up to its end, or once it is `maxDelayUs` old (a stream that stalls
// counts as silent from then on), and never before it is `marginUs` old, so the first sound of
// a stream that starts playing finds its place. Sound arriving for a moment already handed out
// is dropped. One thread at a time.
class LiveMix {
public:
    using Out = std::function<void(const float* interleaved, int frames, std::int64_t firstSampleUs)>;

    LiveMix(int sampleRateHz, int channels, std::int64_t originUs, Out out, std::int64_t maxDelayUs = 250000,
        std::int64_t marginUs = 50000);

    // A stream that starts delivering soon (just opened on a program that plays): blocks from
    // `sinceUs` on wait for its first sound, as for any stream's.
    void expect(int stream, std::int64_t sinceUs);
    void add(int stream, const float* interleaved, int frames, std::int64_t firstSampleUs);
    // The stream ended: blocks no longer wait for it.
    void remove(int stream);
    // Hands out every block that is complete at `nowUs`, in blocks of 10 ms.
    void pump(std::int64_t nowUs);
    // Hands out all sound delivered up to `nowUs`, the last block shorter when it must be.
    void flush(std::int64_t nowUs);

private:
    std::int64_t framesFor(std::int64_t us) const;
    void emitUntil(std::int64_t limit, bool partial);

    const int rate;
    const int channels;
    const std::int64_t originUs;
    const Out out;
    const std::int64_t maxDelayFrames;
    const std::int64_t marginFrames;
    const std::int64_t toleranceFrames;
    const int blockFrames;
    std::int64_t emitted = 0; // frames handed out; mix.front() is this frame
    std::deque<float> mix;
    struct Cursor {
        std::int64_t next = 0; // the stream's next frame
        bool delivered = false;
    };
    std::map<int, Cursor> cursors;
    std::vector<float> block;
};
