#pragma once

#include "app/base/Result.h"

#include <QtGlobal>

#include <memory>

// One playback stream on the sound server's default output, of interleaved 32-bit float
// samples. It has no thread of its own: the connection is served in the calls of the one thread
// that opened it, and nothing of it runs in between. Each stream makes its own connection when
// it opens and lets it go when it is destroyed, so a stream opened after the server was away
// (restarted, killed) reaches the new one.
class SoundPlayback {
public:
    struct Format {
        int sampleRateHz = 48000;
        int channels = 2;
        int bufferUs = 150'000;        // what the server holds of the stream ahead of the device
        const char* name = "Просмотр"; // as the system's sound settings list the stream
    };

    // Connects and waits for the stream to be ready, at most `timeoutMs`; a refusal or a server
    // that does not answer in time comes back as a Russian reason.
    static Result<std::unique_ptr<SoundPlayback>> open(Format format, int timeoutMs);

    virtual ~SoundPlayback() = default;

    // Takes in what the server said since the last call, without waiting. False once the
    // stream is gone (the server went away, the device failed).
    virtual bool update() = 0;
    // The frames the server holds of the stream when it is full, and the room it has now.
    virtual qint64 bufferFrames() const = 0;
    virtual qint64 writableFrames() const = 0;
    // Hands `frames` to the server (at most the room it has); false when the stream refused it.
    virtual bool write(const float* interleaved, qint64 frames) = 0;
    // The times the device ran dry since the last call.
    virtual int takeUnderflows() = 0;
};
