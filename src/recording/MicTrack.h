#pragma once

#include "app/base/Result.h"
#include "platform/AudioCapture.h"
#include "platform/media/MediaError.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

class AudioFileWriter;
class AudioMeter;
class AudioTimeline;

// The microphone of one segment kept as a track of its own, for recordings with the computer's
// sound and "rec.tracks": while the segment runs it is written beside it into the hidden
// ".<segment name>.mic.m4a" (AAC, 48 kHz, mono, 128 kb/s, fragmented like the recording, so a
// crash keeps the voice), lined up so that its time zero is the segment's first picture; when
// the segment has ended, merge() makes it the recording's first sound track.
//
// The recorder makes the track before the stream starts, tells it the first picture's time
// (setOrigin, from the stream), finishes it once after the stream has stopped and merges the
// file it returns. Every sample is metered from the first one on; only those from the first
// picture on are written. A track dropped without finish() stops its capture and closes its
// file. Any thread; make() and finish() block.
class MicTrack {
public:
    // How the microphone is opened; the default is the sound server's capture. Tests pass
    // their own.
    using Opener = std::function<Result<std::unique_ptr<AudioCapture>>(
        const QString& source, AudioCapture::Format format, AudioCapture::Sink sink)>;

    // The hidden file beside `segmentFile`: "." + its name without the extension + ".mic.m4a".
    static QString fileFor(const QString& segmentFile);

    // Creates the file (exclusively: a name already taken gives no track) and opens `device`
    // (a source name; none: the default input). None when anything fails, with nothing left
    // behind; the recorder then lets the stream record the microphone.
    static std::unique_ptr<MicTrack> make(const QString& segmentFile, const std::optional<QString>& device,
        AudioMeter* meter = nullptr, Opener open = {});
    ~MicTrack();
    MicTrack(const MicTrack&) = delete;
    MicTrack& operator=(const MicTrack&) = delete;

    QString file() const { return path; }
    // Who is told, on the capture's thread, when the microphone goes away while it records;
    // at once when it already has. The file then runs on as silence to the end.
    void setFailureHandler(AudioCapture::Failed handler);

    // The segment's first picture, on MonotonicClock: the file's time zero. Only the first
    // call counts.
    void setOrigin(std::int64_t firstPictureUs);
    // The moment the segment's pictures end (on MonotonicClock): samples taken from then on
    // are not written. The recorder calls it as it stops the segment.
    void endAt(std::int64_t lastMomentUs);
    // One block of microphone samples (mono) whose first sample was taken at `firstSampleUs`.
    // The capture calls it; samples before the origin are metered, not written, and nothing
    // is taken once finishing has begun.
    void add(const float* samples, int frames, std::int64_t firstSampleUs);

    // Ends the capture and closes the file, which then runs to `trackEndUs` at most
    // (the end of the segment's last picture; none: to the last sample). The file when
    // something was written and it closed cleanly; none otherwise. An empty file that never
    // received a sample is deleted; one that failed on the way stays. Later calls give none.
    std::optional<QString> finish(std::optional<std::int64_t> trackEndUs = std::nullopt);

    // Rewrites `recording` with the sound of `micFile` as its first sound track (the picture
    // first, then the microphone, then the recording's own sound tracks, every packet copied
    // as it is), through a hidden ".<UUID>.mp4" created exclusively beside it and moved over
    // it in one step; then deletes `micFile`. On any failure the recording is untouched, the
    // temporary file is gone and `micFile` stays. Blocks.
    static Result<bool, MediaError> merge(
        const QString& recording, const QString& micFile, std::stop_token cancel = {});

private:
    MicTrack() = default;
    void pump(std::optional<std::int64_t> limitFrames, bool padLast);

    QString path;
    AudioMeter* meter = nullptr;
    std::unique_ptr<AudioCapture> capture;
    std::mutex mutex;
    std::unique_ptr<AudioFileWriter> writer;
    std::unique_ptr<AudioTimeline> timeline;
    std::optional<std::int64_t> originUs;
    std::optional<std::int64_t> endUs; // endAt()'s moment
    std::int64_t primingFrames = 0;    // the encoder's delay, left out of the first samples
    std::int64_t deliveredFrames = 0;  // track position just after the newest sample written
    bool writing = false;              // a sample at or after the origin arrived
    bool ended = false;
    bool failed = false; // the file could not be written
};
