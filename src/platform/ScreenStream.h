#pragma once

#include "app/base/Result.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class HeldSound;

// A list of windows that one side keeps up to date and a running stream reads for every
// picture, so a change reaches the next picture also while the stream is still starting. Any
// thread.
class SharedWindowList {
public:
    void set(QList<quint32> windows)
    {
        std::lock_guard lock(mutex);
        list = std::move(windows);
    }
    QList<quint32> get() const
    {
        std::lock_guard lock(mutex);
        return list;
    }

private:
    mutable std::mutex mutex;
    QList<quint32> list;
};

// What one segment of a screen recording captures and how it is written.
struct ScreenStreamSettings {
    // A window alone (its X id, decorations included, also where it is covered), or else the
    // `source` pixels of the screen.
    quint32 window = 0;
    QRect windowCrop;        // the part of the window's picture kept (its pixels); empty: all of it
    QRect display;           // area: the display's root pixels; nothing outside it is read
    QRect source;            // area: the root pixels recorded
    QList<quint32> excluded; // windows left out of an area (client ids), as if not there
    // When given, the windows left out are read from here for every picture instead
    // (`excluded` is ignored), and setExcluded() writes here.
    std::shared_ptr<SharedWindowList> liveExcluded;
    QSize size;         // the recording's picture size: even, at least 2 × 2
    int fps = 30;       // pictures per second at most
    int queueDepth = 5; // pictures waiting for the encoder at most; more are dropped
    bool showsCursor = false;
    bool showsClicks = false; // a ring where a button goes down
    bool systemAudio = false; // the default output's sound
    bool microphone = false;
    QString microphoneSource; // the sound server's source name; empty: the default input
    int channels = 2;         // of the one mixed sound track
    QString file;             // an empty file reserved for this segment, or a free name
    // Sources the caller keeps open across segments (the recorder, for a whole recording): the
    // segment taps them instead of opening its own, so no sound is missing across a pause.
    // Used when they hand over the track's format.
    std::shared_ptr<HeldSound> heldSystemAudio;
    std::shared_ptr<HeldSound> heldMicrophone;

    // Told once, on the grab's thread, the MonotonicClock time of the first picture taken:
    // the file's time zero. A separate microphone track lines itself up with it.
    std::function<void(std::int64_t firstPictureUs)> onFirstPicture;
    // Every block of sound of every source as it is captured (interleaved 32-bit float), on
    // that source's thread, several at once: for a level meter. Must not block.
    std::function<void(const float* interleaved, int frames, int channels)> onSound;
    // Told once for each sound source that fails while the segment records (the sound server
    // went away, the device was unplugged), on that source's thread: whether it is the
    // microphone, and why in Russian. The pictures and the other source go on.
    std::function<void(bool microphone, QString reason)> onSoundFailed;
};

// Counts kept for the caller and the benchmark.
struct ScreenStreamStats {
    std::int64_t framesOffered = 0; // pictures grabbed
    std::int64_t framesKept = 0;    // of them written
    std::int64_t videoEndUs = 0;    // track time after the last picture
    std::int64_t audioEndUs = 0;    // track time after the last sound block written
    std::int64_t grabBusyUs = 0;    // time spent taking pictures from the display server
    std::int64_t encodeBusyUs = 0;  // time spent encoding the pictures kept
    std::int64_t convertBusyUs = 0; // time spent converting them for the encoder
    // Moments of the picture clock at which no picture was taken: the grab fell behind (a
    // busy machine) or the encoder's queue was full.
    std::int64_t framesMissed = 0;
};

// One segment of a screen recording: pictures grabbed from the X server at up to `fps` on a
// thread of their own, sound from the sound server, both stamped on MonotonicClock, converted
// and encoded on two more threads side by side into a crash-safe fragmented MP4 (RecordingWriter)
// whose time zero is the first picture. When the segment ends the file is finalised: copied
// without re-encoding into a hidden file beside it with the index at the front, which replaces
// it; when that fails the fragmented file stays (it plays). Created and stopped on one thread
// (normally a worker: the calls block).
class ScreenStream {
public:
    // Told once, on a thread of the stream, when the stream ended by itself (the recorded
    // window closed or was iconified, the display server went away, the disk filled), after
    // the file is complete; the reason in Russian.
    using Stopped = std::function<void(QString reason)>;

    // Opens the file, the encoders and the sound sources and grabs the first picture. Blocks
    // until then, at most `timeoutMs`. A failure (the file is taken, the window is gone, a
    // stuck device) leaves nothing behind: a file created here is deleted again. A microphone
    // that does not open does not fail the start: the segment is recorded without it and
    // microphoneProblem() says why; the same for the system sound.
    static Result<std::unique_ptr<ScreenStream>> start(
        const ScreenStreamSettings& settings, Stopped onStopped, int timeoutMs = 10000);

    virtual ~ScreenStream() = default;

    // The windows left out from the next picture on (own panels that came or went). Any thread.
    virtual void setExcluded(const QList<quint32>& windows) = 0;
    // Ends the segment: stops grabbing and drains the encoder (at most `timeoutMs`, a
    // failure past that), then finalises the file, which runs to its end. Also after the
    // stream ended by itself, then at once with that outcome.
    virtual Result<bool> stop(int timeoutMs = 10000) = 0;
    // After a stop that failed: waits at most `timeoutMs` until no thread of the stream
    // writes its file any more (a stop that timed out leaves them running). False when one
    // still may: the file must not be read, moved or deleted then.
    virtual bool waitUntilWritten(int timeoutMs)
    {
        Q_UNUSED(timeoutMs);
        return true;
    }
    virtual ScreenStreamStats stats() const = 0;
    // Why a sound source that was asked for is missing from the segment.
    virtual std::optional<QString> microphoneProblem() const = 0;
    virtual std::optional<QString> systemAudioProblem() const = 0;
};
