#include "platform/ScreenStream.h"

#include "platform/FileReplace.h"
#include "platform/Folders.h"
#include "platform/MonotonicClock.h"
#include "platform/NewFile.h"
#include "platform/PointerState.h"
#include "platform/ScreenGrabber.h"
#include "platform/media/AvHandles.h"
#include "platform/media/FragmentedTail.h"
#include "platform/media/MediaRemuxer.h"
#include "platform/media/PictureConverter.h"
#include "platform/media/RecordingWriter.h"
#include "platform/media/StreamAudio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QUuid>

extern "C" {
#include <libavutil/error.h>
}

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr int kRateHz = 48000;
// How long a click ring stays on screen.
constexpr std::int64_t kRingUs = 500000;
// How far the sound may run ahead of the last picture written, beyond one picture's time:
// pictures wait in the encoder's queue, sound does not, and a recording must not end with
// sound past its last picture. About one AAC block.
constexpr std::int64_t kAudioLeadUs = 25000;

// Converted pictures waiting for the encoder at most: the conversion runs one picture ahead
// of the encoder, and waits when it is further ahead than that.
constexpr std::size_t kConvertedDepth = 2;

struct Frame {
    QImage image;
    QRect crop; // the part kept (all of it when empty)
    std::int64_t atUs = 0;
};

struct Converted {
    AvFramePtr picture;
    std::int64_t atUs = 0;
};

// Everything the grab, conversion and encode threads share with the owner. Held by all four,
// so a thread that outlives an owner who gave up waiting (a stuck device) still finds it.
// A picture goes from the grab through `queue` to the conversion, and through `converted` to
// the encoder, so that the three work on successive pictures side by side.
struct State {
    ScreenStreamSettings settings;
    ScreenStream::Stopped onStopped;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Frame> queue;
    std::deque<Converted> converted;
    std::shared_ptr<SharedWindowList> excluded;
    bool stopRequested = false;
    bool grabEnded = false;
    bool conversionEnded = false;
    bool encoderGone = false; // the encoder failed: nothing more is converted
    bool firstSettled = false;
    QString firstFailure;
    QString endReason; // why the stream ended by itself
    enum class Stage { running, drained, finalised } stage = Stage::running;
    Result<bool> outcome = true;

    std::unique_ptr<RecordingWriter> writer;
    std::unique_ptr<PictureConverter> converter;
    QString conversionFailure;
    std::unique_ptr<StreamAudio> audio;

    std::atomic<std::int64_t> offered {0};
    std::atomic<std::int64_t> kept {0};
    std::atomic<std::int64_t> videoEndUs {0};
    std::atomic<std::int64_t> audioEndUs {0};
    std::atomic<std::int64_t> grabBusyUs {0};
    std::atomic<std::int64_t> convertBusyUs {0};
    std::atomic<std::int64_t> encodeBusyUs {0};
    std::atomic<std::int64_t> missed {0};

    std::int64_t intervalUs() const { return 1000000 / std::max(settings.fps, 1); }
};

QString grabReason(const GrabError& error)
{
    Q_UNUSED(error);
    return QStringLiteral("экран не отдал кадр");
}

// Why the file stopped taking the recording; a full disk names the folder that filled up.
QString writeReason(const QString& failure, const QString& file)
{
    if (failure == avErrorReason(AVERROR(ENOSPC)))
        return QStringLiteral("файл записи не пишется: на диске нет места (папка «%1»)")
            .arg(Folders::forDisplay(QFileInfo(file).absolutePath()));
    return QStringLiteral("файл записи не пишется: ") + failure;
}

// A ring that widens and fades where a button went down.
void paintRing(QImage& image, QPoint at, std::int64_t ageUs)
{
    const double progress = double(ageUs) / double(kRingUs);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour(255, 200, 0);
    colour.setAlphaF(0.85 * (1.0 - progress));
    painter.setPen(QPen(colour, 3));
    painter.setBrush(Qt::NoBrush);
    const double radius = 10 + 16 * progress;
    painter.drawEllipse(QPointF(at), radius, radius);
}

void grabLoop(std::shared_ptr<State> state)
{
    const ScreenStreamSettings& s = state->settings;
    const std::int64_t interval = state->intervalUs();
    std::int64_t next = MonotonicClock::nowUs();
    std::optional<std::pair<QPoint, std::int64_t>> ring;
    bool wasDown = false;
    bool isFirst = true;
    std::optional<std::int64_t> lastAt; // the last picture taken
    const auto advance = [&] {
        next += interval;
        // Behind by more than a picture (a slow grab, a busy machine): the missed moments are
        // skipped and counted, not caught up with a burst of equal pictures.
        const std::int64_t now = MonotonicClock::nowUs();
        if (next < now - interval) {
            state->missed += (now - next) / interval;
            next = now;
        }
    };
    while (true) {
        bool full = false;
        {
            std::unique_lock lock(state->mutex);
            const auto until = std::chrono::steady_clock::time_point(std::chrono::microseconds(next));
            state->changed.wait_until(lock, until, [&] { return state->stopRequested; });
            if (state->stopRequested)
                break;
            full = std::ssize(state->queue) >= std::max(s.queueDepth, 1);
        }
        // A picture that would only be dropped is not taken: the display server's time goes
        // to the screen and the encoder instead.
        if (full) {
            ++state->missed;
            advance();
            continue;
        }
        const std::int64_t grabStart = MonotonicClock::nowUs();
        GrabResult grabbed;
        // Where the picture's top-left pixel lies on the root, for the click rings.
        std::optional<QPoint> origin;
        if (s.window) {
            WindowGrabResult placed = ScreenGrabber::shared().grabWindowPlaced(s.window, s.showsCursor);
            if (auto* error = std::get_if<GrabError>(&placed)) {
                grabbed = *error;
            } else {
                WindowPicture& picture = std::get<WindowPicture>(placed);
                origin = picture.rootOrigin;
                grabbed = std::move(picture.image);
            }
        } else {
            origin = s.source.topLeft();
            AreaGrab request;
            request.display = s.display;
            request.source = s.source;
            request.excluded = state->excluded->get();
            request.withCursor = s.showsCursor;
            grabbed = ScreenGrabber::shared().grabArea(request);
        }
        const std::int64_t at = MonotonicClock::nowUs();
        state->grabBusyUs += at - grabStart;
        if (auto* error = std::get_if<GrabError>(&grabbed)) {
            std::lock_guard lock(state->mutex);
            const QString reason = s.window ? QStringLiteral("окно закрыто или свёрнуто") : grabReason(*error);
            if (isFirst) {
                state->firstFailure = reason;
                state->firstSettled = true;
            } else if (state->endReason.isEmpty()) {
                state->endReason = reason;
            }
            break;
        }
        QImage image = std::get<QImage>(std::move(grabbed));
        // Rings go on before a window's picture is cropped: both are in the window's pixels.
        if (s.showsClicks && origin) {
            if (const auto pointer = PointerState::query()) {
                if (pointer->isButtonDown && !wasDown)
                    ring = std::make_pair(pointer->rootPixel, at);
                wasDown = pointer->isButtonDown;
            }
            if (ring && at - ring->second < kRingUs)
                paintRing(image, ring->first - *origin, at - ring->second);
        }
        // The conversion reads only the kept part, where it lies.
        QRect crop;
        if (s.window && !s.windowCrop.isEmpty() && !(s.windowCrop & image.rect()).isEmpty())
            crop = s.windowCrop & image.rect();
        ++state->offered;
        if (isFirst) {
            // Time zero of the sound, set as the picture is taken: sound taken from here on is
            // kept, also what arrives before the picture has gone through the encoder.
            state->audio->start(at);
            if (s.onFirstPicture)
                s.onFirstPicture(at);
        }
        {
            std::lock_guard lock(state->mutex);
            if (std::ssize(state->queue) < std::max(s.queueDepth, 1))
                state->queue.push_back({std::move(image), crop, at});
            state->firstSettled = true;
        }
        state->changed.notify_all();
        isFirst = false;
        lastAt = at;
        advance();
    }
    // The sound ends with the pictures, not when the encoder has caught up with them: it is
    // taken on to the end of the last picture's time and through the block of sound that
    // ends after it, which the last picture is stretched to meet.
    if (lastAt && state->audio->channels() > 0) {
        const std::int64_t blockUs = std::int64_t(state->writer->audioBlockFrames()) * 1000000 / kRateHz;
        std::this_thread::sleep_until(
            std::chrono::steady_clock::time_point(std::chrono::microseconds(*lastAt + interval + blockUs)));
    }
    state->audio->stop();
    {
        std::lock_guard lock(state->mutex);
        state->grabEnded = true;
        state->firstSettled = true;
    }
    state->changed.notify_all();
}

// Converts the grabbed pictures in order for the encoder, on a thread of its own. Every picture
// grabbed is converted and handed on, also after a stop was asked for; only a failed encoder
// ends it early. The grabbed picture's memory goes back to the grab as soon as it is read.
void conversionLoop(std::shared_ptr<State> state)
{
    PictureConverter& converter = *state->converter;
    while (true) {
        Frame frame;
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return !state->queue.empty() || state->grabEnded || state->encoderGone; });
            if (state->encoderGone || state->queue.empty())
                break;
            frame = std::move(state->queue.front());
            state->queue.pop_front();
        }
        const std::int64_t convertStart = MonotonicClock::nowUs();
        Result<AvFramePtr> picture = converter.convert(frame.image, frame.crop);
        frame.image = QImage();
        state->convertBusyUs += MonotonicClock::nowUs() - convertStart;
        std::unique_lock lock(state->mutex);
        if (!picture.ok()) {
            state->conversionFailure = picture.error().message;
            break;
        }
        state->changed.wait(lock, [&] { return state->converted.size() < kConvertedDepth || state->encoderGone; });
        if (state->encoderGone)
            break;
        state->converted.push_back({std::move(picture).value(), frame.atUs});
        lock.unlock();
        state->changed.notify_all();
    }
    {
        std::lock_guard lock(state->mutex);
        state->conversionEnded = true;
    }
    state->changed.notify_all();
}

// The finished fragmented file copied with its index at the front into a hidden file beside
// it, which then replaces it. On failure the fragmented file stays as it is.
void finalise(const QString& path, bool hasAudio, double primingSec)
{
    const QFileInfo info(path);
    const QString hidden
        = info.absolutePath() + QStringLiteral("/.") + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".mp4";
    // Created exclusively: a name that happens to exist is never written over.
    if (NewFile::reserve(hidden).outcome != NewFile::Reservation::Outcome::created)
        return;
    // The sound is written in whole blocks, up to one past the last picture, which stays on
    // until the sound ends: so the next segment of the recording joins on where both end. Its
    // priming goes before the start, where the index has players skip it: the sound's first
    // sample plays with the first picture.
    QList<RemuxTrack> tracks {RemuxTrack {{RemuxPiece {path, 0, 0}}, true}};
    if (hasAudio)
        tracks.append(RemuxTrack {{RemuxPiece {path, 1, -primingSec}}});
    if (!MediaRemuxer::write(tracks, hidden).ok()) {
        QFile::remove(hidden);
        return;
    }
    if (FileReplace::replace(hidden, path))
        QFile::remove(hidden);
}

void encodeLoop(std::shared_ptr<State> state)
{
    RecordingWriter& writer = *state->writer;
    const std::int64_t interval = state->intervalUs();
    std::optional<std::int64_t> startUs;
    QString failure;
    const auto pumpAudio = [&] {
        if (auto written = state->audio->write(writer, state->videoEndUs + interval + kAudioLeadUs); !written.ok())
            failure = written.error().message;
        state->audioEndUs = state->audio->endUs();
    };
    while (failure.isEmpty()) {
        std::deque<Converted> frames;
        bool ended = false;
        {
            std::unique_lock lock(state->mutex);
            // Awake now and then without pictures too: the sound goes on being written.
            state->changed.wait_for(lock, std::chrono::milliseconds(10),
                [&] { return !state->converted.empty() || state->conversionEnded; });
            frames.swap(state->converted);
            ended = state->conversionEnded;
            if (!state->conversionFailure.isEmpty())
                failure = state->conversionFailure;
        }
        state->changed.notify_all();
        for (Converted& frame : frames) {
            if (!failure.isEmpty())
                break;
            if (!startUs)
                startUs = frame.atUs;
            const std::int64_t encodeStart = MonotonicClock::nowUs();
            if (auto written = writer.writeVideo(frame.picture.get(), frame.atUs - *startUs); !written.ok()) {
                failure = written.error().message;
                break;
            }
            state->encodeBusyUs += MonotonicClock::nowUs() - encodeStart;
            ++state->kept;
            state->videoEndUs = frame.atUs - *startUs + interval;
        }
        if (failure.isEmpty())
            pumpAudio();
        if (ended && failure.isEmpty()) {
            std::lock_guard lock(state->mutex);
            if (state->converted.empty())
                break;
        }
    }
    if (!failure.isEmpty()) {
        std::lock_guard lock(state->mutex);
        state->stopRequested = true;
        state->encoderGone = true;
        state->converted.clear();
        if (state->endReason.isEmpty())
            state->endReason = writeReason(failure, state->settings.file);
        state->changed.notify_all();
    }
    {
        // The grab thread stops the sound sources as it ends.
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->grabEnded && state->conversionEnded; });
    }
    // The sound runs on to the end of the last picture, and no further.
    if (failure.isEmpty() && writer.audioBlockFrames() > 0) {
        state->audio->finish(writer, state->videoEndUs);
        state->audioEndUs = state->audio->endUs();
    }
    Result<bool> finished = writer.finish();
    if (finished.ok() && !failure.isEmpty())
        finished = Failure {failure};
    const bool hasAudio = writer.audioBlockFrames() > 0;
    const double primingSec = double(writer.audioPrimingFrames()) / kRateHz;
    {
        std::lock_guard lock(state->mutex);
        state->outcome = finished;
        state->stage = State::Stage::drained;
    }
    state->changed.notify_all();
    // A write that failed half-way (a full disk) leaves a broken fragment at the end; the
    // whole ones before it play.
    if (!finished.ok())
        FragmentedTail::cut(state->settings.file);
    if (state->kept > 0)
        finalise(state->settings.file, hasAudio, primingSec);
    bool byItself = false;
    QString reason;
    {
        std::lock_guard lock(state->mutex);
        state->stage = State::Stage::finalised;
        byItself = !state->endReason.isEmpty() && state->firstFailure.isEmpty();
        reason = state->endReason;
    }
    state->changed.notify_all();
    if (byItself && state->onStopped)
        state->onStopped(reason);
}

class ScreenStreamAv final : public ScreenStream {
public:
    explicit ScreenStreamAv(std::shared_ptr<State> s)
        : state(std::move(s))
    {
    }
    ~ScreenStreamAv() override
    {
        if (grabber.joinable() || converter.joinable() || encoder.joinable())
            stop(10000);
    }

    void launch()
    {
        grabber = std::thread(grabLoop, state);
        converter = std::thread(conversionLoop, state);
        encoder = std::thread(encodeLoop, state);
    }

    // Asks the threads to end and waits for the encoder to drain, at most `timeoutMs`.
    bool drain(int timeoutMs)
    {
        std::unique_lock lock(state->mutex);
        state->stopRequested = true;
        state->changed.notify_all();
        return state->changed.wait_for(
            lock, std::chrono::milliseconds(timeoutMs), [&] { return state->stage != State::Stage::running; });
    }

    void abandon()
    {
        // WORKAROUND: a thread stuck in a device or the X server cannot be interrupted; it is
        // left to end by itself and keeps the shared state alive until then.
        if (grabber.joinable())
            grabber.detach();
        if (converter.joinable())
            converter.detach();
        if (encoder.joinable())
            encoder.detach();
    }

    Result<bool> stop(int timeoutMs) override
    {
        if (!grabber.joinable() && !converter.joinable() && !encoder.joinable())
            return stopped;
        if (!drain(timeoutMs)) {
            abandon();
            stopped = Failure {QStringLiteral("запись не остановилась вовремя")};
            return stopped;
        }
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->stage == State::Stage::finalised; });
            stopped = state->outcome;
        }
        grabber.join();
        converter.join();
        encoder.join();
        return stopped;
    }

    bool waitUntilWritten(int timeoutMs) override
    {
        std::unique_lock lock(state->mutex);
        return state->changed.wait_for(
            lock, std::chrono::milliseconds(timeoutMs), [&] { return state->stage == State::Stage::finalised; });
    }

    void setExcluded(const QList<quint32>& windows) override { state->excluded->set(windows); }

    ScreenStreamStats stats() const override
    {
        return {state->offered, state->kept, state->videoEndUs, state->audioEndUs, state->grabBusyUs,
            state->encodeBusyUs, state->convertBusyUs, state->missed};
    }
    std::optional<QString> microphoneProblem() const override { return state->audio->microphoneProblem(); }
    std::optional<QString> systemAudioProblem() const override { return state->audio->systemAudioProblem(); }

    std::shared_ptr<State> state;
    std::thread grabber;
    std::thread converter;
    std::thread encoder;
    Result<bool> stopped = true;
};

} // namespace

Result<std::unique_ptr<ScreenStream>> ScreenStream::start(
    const ScreenStreamSettings& settings, Stopped onStopped, int timeoutMs)
{
    if (auto refused = NewFile::claim(settings.file))
        return Failure {*refused};
    const auto dropFile = [&] { QFile::remove(settings.file); };
    auto state = std::make_shared<State>();
    state->settings = settings;
    state->onStopped = std::move(onStopped);
    state->excluded = settings.liveExcluded;
    if (!state->excluded) {
        state->excluded = std::make_shared<SharedWindowList>();
        state->excluded->set(settings.excluded);
    }
    // The sound sources first: the track exists only when one of them opened.
    state->audio = StreamAudio::open(settings, kRateHz);
    auto writer = RecordingWriter::open(settings.file, settings.size, settings.fps, state->audio->channels());
    if (!writer.ok()) {
        state->audio.reset();
        dropFile();
        return writer.error();
    }
    state->writer = std::move(writer).value();
    state->converter = std::make_unique<PictureConverter>(settings.size, PictureConverter::threadsFor(settings.size));

    auto stream = std::make_unique<ScreenStreamAv>(state);
    stream->launch();
    bool settled = false;
    QString firstFailure;
    {
        std::unique_lock lock(state->mutex);
        settled
            = state->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->firstSettled; });
        firstFailure = state->firstFailure;
    }
    if (!settled) {
        if (!stream->drain(1000))
            stream->abandon();
        else
            stream->stop(0);
        dropFile();
        return Failure {QStringLiteral("экран не отдал первый кадр вовремя")};
    }
    if (!firstFailure.isEmpty()) {
        stream->stop(10000);
        dropFile();
        return Failure {firstFailure};
    }
    return std::unique_ptr<ScreenStream>(std::move(stream));
}
