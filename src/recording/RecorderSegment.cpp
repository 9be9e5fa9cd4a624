// One segment's set-up: the file it writes, the window list, the stream settings, the
// microphone's route and the running stream.
#include "recording/Recorder.h"

#include "app/controls/Toast.h"
#include "app/prefs/RecSettings.h"
#include "capture/Capture.h"
#include "platform/Folders.h"
#include "platform/HeldSound.h"
#include "platform/NewFile.h"
#include "platform/SystemSound.h"
#include "recording/AudioMeter.h"
#include "recording/CursorLogTracker.h"
#include "recording/MicTrack.h"
#include "recording/RecordSetup.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>
#include <qcorotimer.h>

namespace {

// The key overlay's window is made just before a recording starts; the window list may not
// hold it yet.
constexpr int kKeyWindowAttempts = 5;
constexpr std::chrono::milliseconds kKeyWindowWait {60};

// A future's value must be copyable; the started stream is not.
using Started = std::shared_ptr<Result<std::unique_ptr<ScreenStream>>>;

QFuture<Started> startLater(ScreenStreamSettings settings, ScreenStream::Stopped onStopped)
{
    return QtConcurrent::run([settings, onStopped]() {
        return std::make_shared<Result<std::unique_ptr<ScreenStream>>>(ScreenStream::start(settings, onStopped));
    });
}

bool lists(const ShareableContent& content, quint32 window)
{
    for (const ShareableWindow& w : content.windows) {
        if (w.id == window)
            return true;
    }
    return false;
}

// This process's top-level windows that have a native window. Not the child windows: the
// grab leaves out the top level that holds a window, which for a child of the kept key
// overlay would be the overlay itself.
QSet<quint32> ownTopLevels()
{
    QSet<quint32> ids;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // winId() would create a native window for one that has none yet.
        if (window->handle())
            ids.insert(static_cast<quint32>(window->winId()));
    }
    return ids;
}

} // namespace

Result<QString> Recorder::newFile(const QDateTime& now)
{
    QString folder = RecSettings::folder();
    if (!QDir().mkpath(folder)) {
        folder = Folders::movies() + QStringLiteral("/Quobix");
        if (!QDir().mkpath(folder))
            return Failure {QStringLiteral("не удалось создать папку для записей: ") + Folders::forDisplay(folder)};
    }
    const QString stem = folder + QStringLiteral("/Запись ") + now.toString(QStringLiteral("yyyy-MM-dd 'в' HH.mm.ss"));
    for (int n = 1; n < 10000; ++n) {
        const QString path = n == 1 ? stem + QStringLiteral(".mp4") : stem + QStringLiteral(" %1.mp4").arg(n);
        const NewFile::Reservation reserved = NewFile::reserve(path);
        if (reserved.outcome == NewFile::Reservation::Outcome::created)
            return path;
        if (reserved.outcome == NewFile::Reservation::Outcome::failed)
            return Failure {reserved.reason};
    }
    return Failure {QStringLiteral("все имена для записи заняты")};
}

QString Recorder::partFile(const QString& base, int part)
{
    const QFileInfo info(base);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
        + QStringLiteral(" (часть %1).mp4").arg(part);
}

QCoro::Task<Result<bool, RecordError>> Recorder::capture(RecordTarget segmentTarget, QString segmentFile)
{
    const int serial = ++segmentSerial;
    // Told on a thread of the stream; the queued call is dropped when the recorder is gone.
    ScreenStream::Stopped onStopped = [this, serial](QString reason) {
        QMetaObject::invokeMethod(
            this, [this, serial, reason] { streamDied(serial, reason); }, Qt::QueuedConnection);
    };
    QCoro::Task<Result<std::unique_ptr<ScreenStream>, RecordError>> starting = starterOverride
        ? starterOverride(segmentTarget, segmentFile, onStopped)
        : startStream(segmentTarget, segmentFile, onStopped);
    Result<std::unique_ptr<ScreenStream>, RecordError> started = co_await starting;
    if (!started.ok()) {
        excludedNow.reset();
        // The segment's file was reserved empty for it; nothing was written.
        const QFileInfo info(segmentFile);
        if (info.exists() && info.size() == 0)
            QFile::remove(segmentFile);
        mic.reset();
        co_return started.error();
    }
    stream = std::move(started).value();
    file = segmentFile;
    startedAtUs = clockUs();
    if (systemAudio)
        SystemSound::setSilenced(true);
    if (segmentTarget.kind != RecordTarget::Kind::window)
        exclusionTimer.start();
    co_return true;
}

QCoro::Task<Result<std::unique_ptr<ScreenStream>, RecordError>> Recorder::startStream(
    RecordTarget segmentTarget, QString segmentFile, ScreenStream::Stopped onStopped)
{
    CaptureResult<ShareableContent> content = CaptureError::noPermission;
    for (int attempt = 0;; ++attempt) {
        QCoro::Task<CaptureResult<ShareableContent>> listing = Capture::shareable();
        content = co_await listing;
        if (!content.ok())
            co_return RecordError::noPermission();
        if (!keyWindow || attempt == kKeyWindowAttempts || lists(content.value(), *keyWindow))
            break;
        co_await QCoro::sleepFor(kKeyWindowWait);
    }

    const RecordSetup::Prefs prefs = RecordSetup::Prefs::current();
    auto planned = RecordSetup::plan(
        segmentTarget, content.value(), ScreenLayout::current(), prefs, cursorLog != nullptr, keyWindow);
    if (!planned.ok())
        co_return planned.error();
    ScreenStreamSettings settings = planned.value().stream;
    if (segmentTarget.kind != RecordTarget::Kind::window) {
        // Our own windows leave the picture from the first one on, also those shown while
        // the stream starts, before the window manager lists them.
        listedExcluded = settings.excluded;
        excludedNow = std::make_shared<SharedWindowList>();
        leaveOutOwnWindows();
        settings.liveExcluded = excludedNow;
        settings.excluded = excludedNow->get();
    }
    if (cursorLog && !logOutputSize) {
        logOutputSize = planned.value().outputSize;
        cursorLog->setOutput(*logOutputSize);
    }

    // X11 asks no permission for the microphone.
    constexpr bool allowed = true;
    std::optional<QString> device;
    if (microphone) {
        co_await RecSettings::defaultInputKnown();
        if (const std::optional<AudioInput> input = RecSettings::micDevice())
            device = input->id;
    }
    // Without a microphone (the default input is an output's monitor, or there is no input)
    // nothing is recorded for it: an empty source would be the server's default, that monitor.
    if (RecordSetup::wantsTrack(microphone && device.has_value(), allowed, systemAudio, prefs.tracks)) {
        // Opening the microphone waits for the sound server; the track taps the microphone the
        // recording holds open.
        const std::shared_ptr<HeldSound> held = microphoneHeld(*device, 1);
        QFuture<std::shared_ptr<MicTrack>> making = QtConcurrent::run([segmentFile, device, held] {
            return std::shared_ptr<MicTrack>(MicTrack::make(segmentFile, device, nullptr,
                [held](const QString&, AudioCapture::Format, AudioCapture::Sink sink) { return held->tap(sink); }));
        });
        mic = co_await making;
        if (mic) {
            mic->setFailureHandler([this](QString reason) {
                QMetaObject::invokeMethod(
                    this, [this, reason] { soundSourceFailed(true, reason); }, Qt::QueuedConnection);
            });
            std::weak_ptr<MicTrack> track = mic;
            settings.onFirstPicture = [track](std::int64_t atUs) {
                if (const std::shared_ptr<MicTrack> alive = track.lock())
                    alive->setOrigin(atUs);
            };
        }
    }
    const RecordSetup::MicRoute route
        = RecordSetup::routeMicrophone(microphone, allowed, systemAudio, prefs.tracks, mic != nullptr, device);
    settings.systemAudio = systemAudio;
    settings.microphone = route.intoStream;
    settings.microphoneSource = route.device.value_or(QString());
    // The sources run on from one segment to the next.
    if (systemAudio)
        settings.heldSystemAudio = computerSoundHeld(settings.channels);
    else
        letGoOfSound(true, false);
    if (route.intoStream)
        settings.heldMicrophone = microphoneHeld(settings.microphoneSource, settings.channels);
    else if (!mic)
        letGoOfSound(false, true);
    settings.file = segmentFile;
    // Told on a thread of the stream; the stream's threads end before the recorder does.
    settings.onSoundFailed = [this](bool isMicrophone, QString reason) {
        QMetaObject::invokeMethod(
            this, [this, isMicrophone, reason] { soundSourceFailed(isMicrophone, reason); }, Qt::QueuedConnection);
    };
    // The level views show the recorded sound from the first block of this segment on.
    AudioMeter::shared().reset();
    settings.onSound = [](const float* samples, int frames, int channels) {
        AudioMeter::shared().feed(AudioMeter::Format {true, 32},
            QByteArrayView(
                reinterpret_cast<const char*>(samples), qsizetype(frames) * channels * qsizetype(sizeof(float))));
    };

    QFuture<Started> running = startLater(settings, onStopped);
    const Started result = co_await running;
    Result<std::unique_ptr<ScreenStream>>& started = *result;
    if (!started.ok()) {
        // The track never got a picture: it stops, and its empty file goes.
        if (mic)
            mic->finish();
        mic.reset();
        co_return RecordError::failed(started.error().message);
    }
    if (const auto problem = started.value()->microphoneProblem())
        Toast::show(QStringLiteral("Микрофон не записывается: ") + *problem);
    else if (const auto problem = started.value()->systemAudioProblem())
        Toast::show(QStringLiteral("Звук компьютера не записывается: ") + *problem);
    co_return std::move(started).value();
}

void Recorder::soundSourceFailed(bool isMicrophone, QString reason)
{
    bool& told = isMicrophone ? micFailureTold : systemFailureTold;
    if (told || !target)
        return;
    told = true;
    // No source is left: the level views show silence, not the last level heard.
    if ((!microphone || micFailureTold) && (!systemAudio || systemFailureTold))
        AudioMeter::shared().silence();
    if (onSoundSourceFailed)
        onSoundSourceFailed(isMicrophone, reason);
}

void Recorder::refreshExclusions()
{
    if (isRefreshing || !stream || !target || target->kind == RecordTarget::Kind::window)
        return;
    isRefreshing = true;
    const int serial = segmentSerial;
    // New own panels and notification bubbles come and go while a segment records.
    [](Recorder* self, int serial) -> QCoro::Task<> {
        QPointer<Recorder> guard(self);
        QCoro::Task<CaptureResult<ShareableContent>> listing = Capture::shareable();
        CaptureResult<ShareableContent> content = co_await listing;
        if (!guard)
            co_return;
        guard->isRefreshing = false;
        if (!content.ok() || !guard->stream || guard->segmentSerial != serial)
            co_return;
        guard->listedExcluded
            = RecordSetup::excludedWindows(content.value(), RecordSetup::Prefs::current(), guard->keyWindow);
        guard->leaveOutOwnWindows();
        if (!guard->excludedNow)
            guard->stream->setExcluded(guard->listedExcluded);
    }(this, serial);
}

void Recorder::leaveOutOwnWindows()
{
    if (excludedNow)
        excludedNow->set(RecordSetup::withOwnWindows(listedExcluded, ownTopLevels(), keyWindow));
}
