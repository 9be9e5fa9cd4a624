#pragma once

#include <QList>

#include <optional>

// One buffer of audio handed to a tap: `channels` interleaved channels (1 for a planar
// buffer), `byteSize` bytes of samples.
struct AudioTapBuffer {
    void* data = nullptr;
    int channels = 1;
    qsizetype byteSize = 0;
};

// A processor that sees one composition audio track before the mix and may change its
// samples in place. The mixer calls prepare once before the first buffer, then process for
// every buffer in time order, on the thread that mixes (never on the main thread).
class AudioTap {
public:
    virtual ~AudioTap() = default;
    virtual void prepare(double sampleRateHz, bool isFloat) = 0;
    // `frames` frames in `buffers` (all of the same frames: one interleaved buffer, or one
    // buffer per channel). `startSec` is the timeline time of the first frame, when known.
    virtual void process(const QList<AudioTapBuffer>& buffers, int frames, std::optional<double> startSec) = 0;
};
