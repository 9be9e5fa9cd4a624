#pragma once

#include "app/base/Result.h"
#include "platform/ScreenStream.h"
#include "recording/CursorLog.h"
#include "recording/InterruptedRecording.h"
#include "recording/JoinedRecording.h"
#include "recording/RecordError.h"
#include "recording/RecordTarget.h"
#include "recording/StoppedRecording.h"

#include <QDateTime>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CursorLogTracker;
class HeldSound;
class MicTrack;

// The one screen recorder. A recording is a row of segments, each its own stream writing its
// own MP4 file; a pause ends a segment and a resume starts the next ("… (часть N).mp4"); stop
// hands back the segment files for join(). Everything runs on the main thread; the
// asynchronous calls suspend the caller's task without blocking it, and the routes keep them
// from overlapping.
class Recorder : public QObject {
    Q_OBJECT
public:
    Recorder();
    ~Recorder() override;

    // --- Queries of the routes.
    // A segment's stream runs.
    bool isRecording() const { return stream != nullptr; }
    // The same two answers as the routes read them (tests of the routes set them by hand).
    virtual bool hasStream() const { return isRecording(); }
    virtual bool isPaused() const { return paused; }
    // Seconds recorded so far, pauses excluded, on a steady clock.
    double elapsed() const;
    // Recording time for the cursor log: none when the recorder is gone, nothing records or
    // the recording is paused. Holds the recorder weakly.
    std::function<std::optional<double>()> recordingClock();
    // The cursor log's output size, set by the first segment of a recording with automatic
    // zoom (the 1× size with "rec.scale1x"); later segments keep it.
    std::optional<QSize> cursorOutputSize() const { return logOutputSize; }
    // The recording's files so far: its finished segments, then the running one.
    QStringList files() const { return file && !segments.contains(*file) ? segments + QStringList {*file} : segments; }
    // The running recording's cursor log (with "rec.autoZoom"); none otherwise. It stops and
    // comes back in StoppedRecording::zoom or through onInterrupted.
    CursorLogTracker* cursorLogTracker() const { return cursorLog.get(); }

    // --- Lifecycle.
    // The recording panel shows, or its switches changed: with `computerSound`, the computer's
    // sound is read from now on, so that a recording started from the panel has it from its
    // first picture (a program that plays through a large buffer hands a new reader its sound
    // only with the output's next mix, up to two seconds on). Nothing of it is kept before the
    // start. False ends that reading, unless a recording is under way.
    void listen(bool computerSound);
    // Starts the first segment into `file` (a lesson's next part, which must not exist yet),
    // else into newFile(). `keyWindow`: the key overlay's pill window (KeyOverlay::prepare
    // gives it), kept in the picture of area and screen recordings although it is ours; the
    // route prepares the overlay before the start, starts it after, mirrors isPaused() into
    // it after every pause and resume, and stops it after stop() or discard(). With
    // "rec.autoZoom" the recording keeps a cursor log; after stop() the route hands it with
    // the joined file to AutoZoom::apply.
    QCoro::Task<Result<bool, RecordError>> start(RecordTarget target, bool microphone, bool systemAudio,
        std::optional<quint32> keyWindow, std::optional<QString> file = std::nullopt);
    // Ends the running segment; the recording stays paused. Nothing when not recording.
    QCoro::Task<> pause();
    // Starts the next segment; on failure the recording stays paused and the next attempt
    // takes the next part number.
    QCoro::Task<Result<bool, RecordError>> resume();
    // Ends the recording: its segment files, base file and recorded seconds.
    QCoro::Task<Result<StoppedRecording, RecordError>> stop();
    // Ends the recording and deletes every segment file, the running one included, and the
    // segments' microphone files.
    QCoro::Task<> discard();

    // Told at once, on the main thread, when the running segment's stream died by itself (the
    // recorded window closed, the disk filled up, grabbing failed): from here on the recorder
    // neither records nor is paused, while it still closes the dead segment's file (which may
    // take long) and joins the recording; onInterrupted follows. `parts`: the files the
    // recording has, the dying one included.
    std::function<void(int parts)> onStreamDied;
    // Told when that recording has been closed and joined: what is left of it and why it ended.
    std::function<void(InterruptedRecording ended)> onInterrupted;
    // Told on the main thread, once for each source, when a sound source fails during a
    // recording (server gone, device unplugged): the microphone or the computer's sound, and
    // why in Russian. Picture and the other source go on.
    std::function<void(bool microphone, QString reason)> onSoundSourceFailed;

    // --- Set-up.
    // A new recording's file in the recordings folder (else Movies/Quobix), "Запись
    // yyyy-MM-dd в HH.mm.ss.mp4", created empty and exclusively; " 2", " 3" … when taken.
    static Result<QString> newFile(const QDateTime& now = QDateTime::currentDateTime());
    // The file of segment `part` (2 and up) of the recording whose base file is `base`.
    static QString partFile(const QString& base, int part);
    // Joins the segments into `into` (the base file, the first of them) as one recording; see
    // RecorderJoin.cpp. A segment that cannot be read stays out of it, under its own name;
    // when the base cannot be read, the join fails and every segment stays.
    static QCoro::Task<Result<JoinedRecording>> join(QStringList parts, QString into);
    // The seconds of picture in `file`, read off the main thread; none when it does not play.
    // What a recording's file holds differs from the time it ran: each pause adds a little.
    static QCoro::Task<std::optional<double>> lengthOf(QString file);

    // --- Seams for tests.
    // Makes and starts one segment's stream; the real one sets it up from the desktop.
    using StreamStarter = std::function<QCoro::Task<Result<std::unique_ptr<ScreenStream>, RecordError>>(
        RecordTarget target, QString file, ScreenStream::Stopped onStopped)>;
    void setStreamStarter(StreamStarter starter) { starterOverride = std::move(starter); }
    // Microseconds on a steady clock.
    void setClock(std::function<std::int64_t()> clock) { clockUs = std::move(clock); }

protected:
    // Our own windows about to be shown leave the running segment's picture before they are
    // mapped.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One segment's set-up, from the window list to a running stream.
    QCoro::Task<Result<bool, RecordError>> capture(RecordTarget target, QString file);
    QCoro::Task<Result<std::unique_ptr<ScreenStream>, RecordError>> startStream(
        RecordTarget target, QString file, ScreenStream::Stopped onStopped);
    QCoro::Task<Result<bool, RecordError>> endSegment();
    // Closes the running segment's microphone track and merges it into `segmentFile`; a
    // failure leaves the segment with the stream's own sound.
    QCoro::Task<> attachMic(QString segmentFile, std::optional<std::int64_t> videoEndUs);
    // A sound source failed while a segment records: told to onSoundSourceFailed once for each
    // source of the recording.
    void soundSourceFailed(bool microphone, QString reason);
    void stopCursorLog();
    std::optional<CursorLog> takeCursorLog();
    void streamDied(int segment, QString reason);
    QCoro::Task<> finishDeadStream(int segment, QString reason);
    void refreshExclusions();
    // Publishes the last listed exclusions together with every window of this process.
    void leaveOutOwnWindows();
    void reset();
    double secondsSince(std::optional<std::int64_t> startUs) const;
    // The recording's sound sources, open: the ones held since listen() or the last segment,
    // else opened now (they open on threads of their own).
    std::shared_ptr<HeldSound> computerSoundHeld(int channels);
    std::shared_ptr<HeldSound> microphoneHeld(const QString& source, int channels);
    // Closes the held sources (off the main thread: closing waits for the sound server).
    void letGoOfSound(bool computer, bool microphone);

    // The running segment.
    std::unique_ptr<ScreenStream> stream;
    std::shared_ptr<MicTrack> mic; // shared with the stream's first-picture call
    std::optional<QString> file;
    std::optional<std::int64_t> startedAtUs;
    bool done = false; // a segment stop is under way
    int segmentSerial = 0;

    // The recording.
    std::optional<RecordTarget> target;
    bool microphone = false;
    bool systemAudio = false;
    std::optional<quint32> keyWindow;
    std::optional<QString> base;
    QStringList segments;
    int partNumber = 1;
    double accumulated = 0;
    bool paused = false;
    bool micFailureTold = false;
    bool systemFailureTold = false;
    std::unique_ptr<CursorLogTracker> cursorLog;
    std::optional<QSize> logOutputSize;
    // The sound sources, kept open across pauses so that what the sound server hands over runs
    // on without a gap; the computer's sound also from when the panel showed. Dropped when the
    // recording ends.
    std::shared_ptr<HeldSound> computerSound;
    std::shared_ptr<HeldSound> microphoneSound;
    QString microphoneSource;
    bool starting = false; // start() runs

    QTimer exclusionTimer;
    // The running (or starting) area segment's windows left out, read by its stream for every
    // picture, and the part of them that came from the last window list.
    std::shared_ptr<SharedWindowList> excludedNow;
    QList<quint32> listedExcluded;
    bool isRefreshing = false;
    StreamStarter starterOverride;
    std::function<std::int64_t()> clockUs;
};
