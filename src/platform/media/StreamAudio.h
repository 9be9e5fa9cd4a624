#pragma once

#include "app/base/Result.h"
#include "platform/ScreenStream.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class AudioCapture;
class AudioTimeline;
class RecordingWriter;

// The sound of one segment of a screen recording: the computer's sound (every program's but
// this process's own) and the microphone, each captured on a thread of its own and stamped by
// the capture, laid on one track whose time zero is the segment's first picture, and written
// beside the pictures. A source that fails on the way is told once (the settings'
// onSoundFailed) and leaves the track; the others go on, and a track without a live source
// goes on as silence, so the sound stays with the pictures. Made by the stream, started by
// its grab thread at the first picture, written from its encoder thread.
class StreamAudio {
public:
    // Opens the sources the settings ask for; one that does not open is named by
    // microphoneProblem() or systemAudioProblem().
    static std::unique_ptr<StreamAudio> open(const ScreenStreamSettings& settings, int sampleRateHz);
    ~StreamAudio();

    // The track's channels: none when no source opened.
    int channels() const;
    std::optional<QString> microphoneProblem() const { return micProblem; }
    std::optional<QString> systemAudioProblem() const { return systemProblem; }

    // The first picture's moment, the track's time zero.
    void start(std::int64_t firstPictureUs);
    // Writes the complete blocks of the track up to `untilUs` of track time.
    Result<bool> write(RecordingWriter& writer, std::int64_t untilUs);
    // Writes the track on to `endUs` whatever has arrived (the end of the segment).
    void finish(RecordingWriter& writer, std::int64_t endUs);
    // Stops every source; nothing more arrives.
    void stop();
    // Track time after the last block written.
    std::int64_t endUs() const;

private:
    StreamAudio() = default;
    void failed(int source, bool microphone, const QString& reason);

    int rate = 48000;
    int trackChannels = 0;
    std::unique_ptr<AudioTimeline> timeline;
    std::vector<std::unique_ptr<AudioCapture>> captures;
    std::optional<QString> micProblem;
    std::optional<QString> systemProblem;
    std::function<void(bool microphone, QString reason)> onFailed;
    std::atomic<int> live {0};
};
