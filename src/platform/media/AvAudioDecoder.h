#pragma once

#include "app/base/Result.h"
#include "platform/media/AvHandles.h"
#include "platform/media/MediaError.h"

#include <QString>

#include <memory>

// Reads one audio stream of a file as planar float samples at a chosen rate and channel
// count, as one gapless run from the time given to seek. Not thread-safe: one owner thread.
class AvAudioDecoder {
public:
    static Result<std::unique_ptr<AvAudioDecoder>, MediaError> open(
        const QString& path, int streamIndex, int rateHz, int channels);
    ~AvAudioDecoder();

    // The next read starts at `seconds` of the file's time; a time before the stream's first
    // sample reads silence up to it.
    Result<bool, MediaError> seek(double seconds);
    // Fills `planes` (one pointer per channel) with up to `frames` frames; fewer only at the
    // end of the stream.
    Result<int, MediaError> read(float* const* planes, int frames);
    // The file time of the next frame that read returns.
    double position() const { return startSec + double(readFrames) / rate; }

private:
    AvAudioDecoder() = default;
    // Decodes the next frame into the queue; false at the end of the stream.
    Result<bool, MediaError> decodeMore();
    void queueConverted(int frames, double frameSec);

    AvInputPtr input;
    AvCodecContextPtr decoder;
    AvPacketPtr packet;
    AvFramePtr frame;
    SwrPtr resampler;
    AvAudioFifoPtr queue;
    int stream = -1;
    double timeBase = 0;
    int rate = 48000;
    int channels = 2;
    double startSec = 0;
    qint64 readFrames = 0;
    bool aligned = false;
    qint64 dropFrames = 0;
    bool inputEnded = false;
    bool ended = false;
    std::unique_ptr<float[]> scratch;
    int scratchFrames = 0;
};
