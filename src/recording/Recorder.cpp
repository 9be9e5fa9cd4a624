#include "recording/Recorder.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "platform/HeldSound.h"
#include "platform/MonotonicClock.h"
#include "platform/NewFile.h"
#include "platform/SystemSound.h"
#include "recording/AudioMeter.h"
#include "recording/CursorLogTracker.h"
#include "recording/MicTrack.h"
#include "recording/RecordSetup.h"
#include "video/CutSource.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

namespace {

// Stopping the grab and draining the encoder at a segment's end; finalising the file after
// that runs to its end.
constexpr int kSegmentStopMs = 10000;
// After a stop that timed out, how much longer the segment's writer is given to end before
// its file is left alone.
constexpr int kLateWriterMs = 20000;

QFuture<Result<bool>> stopLater(ScreenStream* stream)
{
    return QtConcurrent::run([stream] { return stream->stop(kSegmentStopMs); });
}

QFuture<bool> writtenLater(ScreenStream* stream)
{
    return QtConcurrent::run([stream] { return stream->waitUntilWritten(kLateWriterMs); });
}

// A segment file in which nothing plays goes, with the microphone file beside it: it would
// only be a broken recording in the folder.
void dropUnplayable(const QString& segmentFile)
{
    QFile::remove(segmentFile);
    QFile::remove(MicTrack::fileFor(segmentFile));
}

QFuture<bool> loadsLater(QString path)
{
    return QtConcurrent::run([path] { return CutSource::load(path).ok(); });
}

// The seconds of picture in `path`; none when it does not play.
QFuture<std::optional<double>> lengthLater(QString path)
{
    return QtConcurrent::run([path]() -> std::optional<double> {
        const Result<CutSource, CutError> loaded = CutSource::load(path);
        if (!loaded.ok())
            return std::nullopt;
        return loaded.value().end - loaded.value().start;
    });
}

} // namespace

QCoro::Task<std::optional<double>> Recorder::lengthOf(QString file)
{
    QFuture<std::optional<double>> measuring = lengthLater(std::move(file));
    co_return co_await measuring;
}

Recorder::Recorder()
    : clockUs(&MonotonicClock::nowUs)
{
    exclusionTimer.setInterval(500);
    exclusionTimer.callOnTimeout(this, &Recorder::refreshExclusions);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool Recorder::eventFilter(QObject* watched, QEvent* event)
{
    // A window's show event comes after its native window exists and before it is mapped.
    if (excludedNow && event->type() == QEvent::Show && watched->isWindowType())
        leaveOutOwnWindows();
    return QObject::eventFilter(watched, event);
}

Recorder::~Recorder()
{
    // The stream's threads call back into this object; they end before it does.
    if (stream)
        stream->stop(kSegmentStopMs);
    mic.reset();
    SystemSound::setSilenced(false);
}

void Recorder::listen(bool wanted)
{
    // A recording under way keeps its sources to its end.
    if (starting || stream || paused || done)
        return;
    if (wanted)
        computerSoundHeld(RecordSetup::Prefs::current().mono ? 1 : 2);
    else
        letGoOfSound(true, true);
}

std::shared_ptr<HeldSound> Recorder::computerSoundHeld(int channels)
{
    if (!computerSound || computerSound->hasFailed() || computerSound->format().channels != channels) {
        letGoOfSound(true, false);
        computerSound = HeldSound::openOthers(AudioCapture::Format {48000, channels});
    }
    return computerSound;
}

std::shared_ptr<HeldSound> Recorder::microphoneHeld(const QString& source, int channels)
{
    if (!microphoneSound || microphoneSound->hasFailed() || microphoneSource != source
        || microphoneSound->format().channels != channels) {
        letGoOfSound(false, true);
        microphoneSound = HeldSound::open(source, AudioCapture::Format {48000, channels});
        microphoneSource = source;
    }
    return microphoneSound;
}

void Recorder::letGoOfSound(bool computer, bool microphone)
{
    std::vector<std::shared_ptr<HeldSound>> going;
    if (computer && computerSound)
        going.push_back(std::move(computerSound));
    if (microphone && microphoneSound)
        going.push_back(std::move(microphoneSound));
    if (!going.empty())
        QThreadPool::globalInstance()->start([going = std::move(going)]() mutable { going.clear(); });
}

double Recorder::secondsSince(std::optional<std::int64_t> startUs) const
{
    if (!startUs)
        return 0;
    return double(clockUs() - *startUs) / 1e6;
}

double Recorder::elapsed() const
{
    return accumulated + secondsSince(startedAtUs);
}

std::function<std::optional<double>()> Recorder::recordingClock()
{
    QPointer<Recorder> self(this);
    return [self]() -> std::optional<double> {
        if (!self || !self->stream || self->paused || !self->startedAtUs)
            return std::nullopt;
        return self->elapsed();
    };
}

void Recorder::reset()
{
    exclusionTimer.stop();
    excludedNow.reset();
    stream.reset();
    mic.reset();
    file.reset();
    startedAtUs.reset();
    target.reset();
    base.reset();
    segments.clear();
    accumulated = 0;
    paused = false;
    micFailureTold = false;
    systemFailureTold = false;
    stopCursorLog();
    cursorLog.reset();
    letGoOfSound(true, true);
    SystemSound::setSilenced(false);
    // A meter silenced by the recording's failed sources takes the next one's level.
    AudioMeter::shared().reset();
}

void Recorder::stopCursorLog()
{
    if (cursorLog)
        cursorLog->stop();
}

std::optional<CursorLog> Recorder::takeCursorLog()
{
    if (!cursorLog)
        return std::nullopt;
    cursorLog->stop();
    return cursorLog->log();
}

QCoro::Task<Result<bool, RecordError>> Recorder::start(RecordTarget newTarget, bool withMicrophone,
    bool withSystemAudio, std::optional<quint32> overlayWindow, std::optional<QString> givenFile)
{
    target = newTarget;
    microphone = withMicrophone;
    systemAudio = withSystemAudio;
    keyWindow = overlayWindow;
    segments.clear();
    partNumber = 1;
    accumulated = 0;
    paused = false;
    micFailureTold = false;
    systemFailureTold = false;

    QString first;
    std::optional<RecordError> noFile;
    if (givenFile) {
        // A lesson's part: created here in one step (O_EXCL), never written over.
        const NewFile::Reservation reserved = NewFile::reserve(*givenFile);
        if (reserved.outcome == NewFile::Reservation::Outcome::exists)
            noFile = RecordError::fileTaken(*givenFile);
        else if (reserved.outcome == NewFile::Reservation::Outcome::failed)
            noFile = RecordError::failed(reserved.reason);
        first = *givenFile;
    } else {
        Result<QString> made = newFile();
        if (made.ok())
            first = made.value();
        else
            noFile = RecordError::failed(made.error().message);
    }
    if (noFile) {
        letGoOfSound(true, true);
        co_return *noFile;
    }
    base = first;

    stopCursorLog();
    cursorLog.reset();
    logOutputSize.reset();
    // The log exists before the stream is set up; the set-up gives it its output size.
    if (PrefStore::shared().boolValue(PrefKey::recAutoZoom))
        cursorLog = std::make_unique<CursorLogTracker>(newTarget, recordingClock());

    starting = true;
    QCoro::Task<Result<bool, RecordError>> startingTask = capture(newTarget, first);
    Result<bool, RecordError> started = co_await startingTask;
    starting = false;
    if (!started.ok()) {
        stopCursorLog();
        cursorLog.reset();
        letGoOfSound(true, true);
        co_return started.error();
    }
    co_return true;
}

QCoro::Task<Result<bool, RecordError>> Recorder::endSegment()
{
    if (!stream || !file)
        co_return true;
    accumulated += secondsSince(startedAtUs);
    startedAtUs.reset();
    exclusionTimer.stop();
    excludedNow.reset();
    done = true;
    // The microphone ends with the pictures, not when the stream has finished its file.
    if (mic)
        mic->endAt(MonotonicClock::nowUs());
    QFuture<Result<bool>> stopping = stopLater(stream.get());
    Result<bool> stopped = co_await stopping;
    const QString segmentFile = *file;
    if (stopped.ok()) {
        done = false;
        const std::int64_t videoEndUs = stream->stats().videoEndUs;
        stream.reset();
        file.reset();
        SystemSound::setSilenced(false);
        // The stream has finalised its file; the microphone joins it only then.
        QCoro::Task<> attaching = attachMic(segmentFile, videoEndUs);
        co_await attaching;
        segments.append(segmentFile);
        co_return true;
    }
    // No merge into a segment whose end failed: its microphone file stays beside it.
    mic.reset();
    // A stop that timed out leaves the stream's writer running: its file is not read before
    // the writer has ended, and left alone (out of the recording) when it does not end.
    QFuture<bool> writing = writtenLater(stream.get());
    const bool written = co_await writing;
    done = false;
    stream.reset();
    file.reset();
    SystemSound::setSilenced(false);
    if (written) {
        // The segment is kept when what reached its file plays.
        QFuture<bool> checking = loadsLater(segmentFile);
        if (co_await checking)
            segments.append(segmentFile);
        else
            dropUnplayable(segmentFile);
    }
    co_return RecordError::failed(stopped.error().message);
}

QCoro::Task<> Recorder::attachMic(QString segmentFile, std::optional<std::int64_t> videoEndUs)
{
    std::shared_ptr<MicTrack> track = std::move(mic);
    if (!track)
        co_return;
    QFuture<void> merging = QtConcurrent::run([track, segmentFile, videoEndUs] {
        if (const std::optional<QString> micFile = track->finish(videoEndUs))
            MicTrack::merge(segmentFile, *micFile);
    });
    co_await merging;
}

QCoro::Task<> Recorder::pause()
{
    if (!stream || paused)
        co_return;
    QCoro::Task<Result<bool, RecordError>> ending = endSegment();
    co_await ending;
    paused = true;
}

QCoro::Task<Result<bool, RecordError>> Recorder::resume()
{
    if (!paused || !base || !target)
        co_return true;
    ++partNumber;
    const QString next = partFile(*base, partNumber);
    const NewFile::Reservation reserved = NewFile::reserve(next);
    if (reserved.outcome == NewFile::Reservation::Outcome::exists)
        co_return RecordError::failed(QStringLiteral("файл части уже есть"));
    if (reserved.outcome == NewFile::Reservation::Outcome::failed)
        co_return RecordError::failed(reserved.reason);
    QCoro::Task<Result<bool, RecordError>> starting = capture(*target, next);
    Result<bool, RecordError> started = co_await starting;
    if (!started.ok())
        co_return started.error();
    paused = false;
    co_return true;
}

QCoro::Task<Result<StoppedRecording, RecordError>> Recorder::stop()
{
    if ((!stream && !paused) || !base)
        co_return RecordError::failed(QStringLiteral("запись не идёт"));
    QCoro::Task<Result<bool, RecordError>> ending = endSegment();
    Result<bool, RecordError> ended = co_await ending;
    if (!ended.ok() && segments.isEmpty()) {
        reset();
        co_return ended.error();
    }
    StoppedRecording result;
    result.parts = segments;
    result.base = *base;
    result.duration = accumulated;
    result.zoom = takeCursorLog();
    reset();
    co_return result;
}

QCoro::Task<> Recorder::discard()
{
    const std::optional<QString> running = file;
    // Nothing is merged into a recording about to go: the track only stops and closes.
    mic.reset();
    QCoro::Task<Result<bool, RecordError>> ending = endSegment();
    co_await ending;
    stopCursorLog();
    QStringList doomed = segments;
    // The segment that was running goes too, also when its end failed.
    if (running && !doomed.contains(*running))
        doomed.append(*running);
    for (const QString& path : doomed) {
        QFile::remove(path);
        QFile::remove(MicTrack::fileFor(path));
    }
    reset();
}

void Recorder::streamDied(int segment, QString reason)
{
    // A segment stop under way handles its own end; a callback of an older segment is stale.
    if (done || segment != segmentSerial || !stream || !base)
        return;
    if (mic)
        mic->endAt(MonotonicClock::nowUs());
    finishDeadStream(segment, reason);
}

QCoro::Task<> Recorder::finishDeadStream(int segment, QString reason)
{
    Q_UNUSED(segment);
    QPointer<Recorder> self(this);
    std::unique_ptr<ScreenStream> dead = std::move(stream);
    const std::optional<QString> deadFile = file;
    const double duration = accumulated + secondsSince(startedAtUs);
    std::optional<CursorLog> log = takeCursorLog();
    QStringList parts = segments;
    const QString into = *base;
    // The stream ended by itself and its file is complete; its threads end now.
    done = true;
    // Told before the dead segment's stop and the wait for its writer, which may take long.
    if (onStreamDied) {
        onStreamDied(int(parts.size()) + (deadFile ? 1 : 0));
        if (!self)
            co_return;
    }
    QFuture<Result<bool>> stopping = stopLater(dead.get());
    const Result<bool> stopped = co_await stopping;
    if (!self)
        co_return;
    bool written = true;
    if (!stopped.ok()) {
        QFuture<bool> writing = writtenLater(dead.get());
        written = co_await writing;
        if (!self)
            co_return;
    }
    done = false;
    const std::int64_t videoEndUs = dead->stats().videoEndUs;
    dead.reset();
    if (deadFile && written) {
        QCoro::Task<> attaching = attachMic(*deadFile, videoEndUs);
        co_await attaching;
        if (!self)
            co_return;
        // What reached the file before the stream died is kept when it plays.
        QFuture<bool> checking = loadsLater(*deadFile);
        if (co_await checking)
            parts.append(*deadFile);
        else
            dropUnplayable(*deadFile);
    } else {
        mic.reset();
    }
    if (!self)
        co_return;
    reset();
    QCoro::Task<Result<JoinedRecording>> joining = join(parts, into);
    const Result<JoinedRecording> joined = co_await joining;
    InterruptedRecording ended;
    ended.seconds = duration;
    ended.reason = reason;
    // The log covers every part in recording time: it fits only a file that holds them all.
    if (joined.ok() && joined.value().leftOut.isEmpty())
        ended.log = std::move(log);
    if (joined.ok()) {
        ended.file = joined.value().file;
        ended.leftOut = joined.value().leftOut;
    } else {
        // Every part stays (when there is any); the newest one that plays is handed on.
        ended.partsKept = !parts.isEmpty();
        for (qsizetype i = parts.size() - 1; i >= 0 && !ended.file; --i) {
            QFuture<std::optional<double>> measuring = lengthLater(parts[i]);
            if (const std::optional<double> length = co_await measuring) {
                ended.file = parts[i];
                ended.seconds = *length;
            }
        }
    }
    if (joined.ok()) {
        // The card and the zoom pass take the file's own length: a segment cut short by its
        // stream's death holds less than the time it ran.
        QFuture<std::optional<double>> measuring = lengthLater(*ended.file);
        if (const std::optional<double> length = co_await measuring)
            ended.seconds = *length;
    }
    if (self && self->onInterrupted)
        self->onInterrupted(std::move(ended));
}
