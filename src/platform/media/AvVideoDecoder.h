#pragma once

#include "app/base/Result.h"
#include "platform/media/AvHandles.h"
#include "platform/media/MediaError.h"

#include <QString>

#include <memory>

// Decodes one picture stream of a file and answers "which frame shows at second t", reading
// forward for increasing times and seeking only on a jump back or far ahead. Not thread-safe:
// one owner thread.
class AvVideoDecoder {
public:
    // With `keyFramesOnly` every other frame is dropped before decoding: a cheap look at the
    // stream, one picture per key frame.
    static Result<std::unique_ptr<AvVideoDecoder>, MediaError> open(
        const QString& path, int streamIndex, bool keyFramesOnly = false);
    ~AvVideoDecoder();

    // The last frame that starts at or before `seconds` of the file's time (the first frame
    // for an earlier time; the last one past the end). Null when the stream holds no frame.
    // The frame stays valid until the next call.
    Result<const AVFrame*, MediaError> frameAt(double seconds);
    // Changes whenever frameAt returns another frame, so callers can keep a conversion.
    quint64 frameSerial() const { return serial; }

private:
    AvVideoDecoder() = default;
    Result<bool, MediaError> seek(double seconds);
    // The next decoded frame, or null at the end of the stream.
    Result<AvFramePtr, MediaError> decodeNext();
    double frameSeconds(const AVFrame* frame) const;

    AvInputPtr input;
    AvCodecContextPtr decoder;
    AvPacketPtr packet;
    int stream = -1;
    double timeBase = 0;
    AvFramePtr current;
    double currentSec = 0;
    AvFramePtr pending;
    double pendingSec = 0;
    bool inputEnded = false;
    bool decoderEnded = false;
    quint64 serial = 0;
};
