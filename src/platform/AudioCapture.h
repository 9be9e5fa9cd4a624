#pragma once

#include "app/base/Result.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Sound captured from one source of the sound server (a microphone, or the monitor of an
// output for the computer's own sound) on a thread of its own, as interleaved 32-bit float
// samples, each block stamped with the MonotonicClock time of its first sample.
class AudioCapture {
public:
    struct Format {
        int sampleRateHz = 48000;
        int channels = 2;
    };
    // Called on the capture's own thread, never after stop() has returned. The stamps follow
    // the count of samples the source delivered: a capture thread that runs late moves no
    // sound; a gap in the source (sound the server dropped or announced missing) is a gap
    // between two stamps.
    using Sink = std::function<void(const float* interleaved, int frames, std::int64_t firstSampleUs)>;
    // Told once, on the capture's thread, why the source went away after it was opened.
    using Failed = std::function<void(QString reason)>;

    // The source that carries the default output's sound.
    static QString systemSound();

    // Connects to `source` (a source name; empty: the default input) and starts delivering
    // to `sink`. Blocks until the source is open or refused, at most `timeoutMs`; a refusal or
    // a server that does not answer in time comes back as a Russian reason.
    static Result<std::unique_ptr<AudioCapture>> open(
        const QString& source, Format format, Sink sink, int timeoutMs = 5000);
    // The computer's sound without this process's own: every other program's playback on the
    // default output, followed as programs start and stop playing and mixed into one
    // continuous sound (silence while none plays) that runs a little behind the moment.
    static Result<std::unique_ptr<AudioCapture>> openOthers(Format format, Sink sink, int timeoutMs = 5000);

    virtual ~AudioCapture() = default;
    // Stops delivering and disconnects; returns once the sink will not be called again.
    virtual void stop() = 0;
    // Whether the source went away (device unplugged, server gone) after it was opened.
    virtual bool hasFailed() const = 0;
    // Who is told when the source goes away; at once when it already has.
    virtual void setFailureHandler(Failed handler) { Q_UNUSED(handler); }
};
