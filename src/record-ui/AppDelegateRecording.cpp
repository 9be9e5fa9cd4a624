// The first half of the recording route: the commands that begin a screen recording, the
// panel's callbacks, and the way from the panel's start button through the countdown to a
// running recorder. Pause, stop, restart and discard are in AppDelegateRecordingRun.cpp, the
// after-recording actions in AppDelegateRecordingFinish.cpp.
#include "app/shell/AppDelegate.h"

#include "app/controls/Alert.h"
#include "app/controls/Toast.h"
#include "app/prefs/GeometryString.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/AreaSelector.h"
#include "capture/Capture.h"
#include "capture/Countdown.h"
#include "capture/WindowPicker.h"
#include "editor/VideoEditor.h"
#include "platform/ActivationPolicy.h"
#include "platform/media/MediaPrefetch.h"
#include "record-ui/BarPanel.h"
#include "record-ui/HudPanel.h"
#include "record-ui/Lesson.h"
#include "record-ui/RecordControls.h"
#include "record-ui/RecordFrame.h"
#include "record-ui/RecordHUD.h"
#include "record-ui/RecordingState.h"
#include "record-ui/RouteCommand.h"
#include "record-ui/TargetPlace.h"
#include "record-ui/VoiceRecorder.h"
#include "recording/CursorLog.h"
#include "recording/KeyOverlay.h"
#include "recording/RecordTarget.h"
#include "recording/Recorder.h"

#include <QApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

RouteStatus statusOf(
    const Recorder& recorder, const Countdown& countdown, const RecordingState& state, const VoiceRecorder& voice)
{
    RouteStatus status;
    status.recording = recorder.hasStream() || recorder.isPaused();
    status.countingDown = countdown.isRunning();
    status.starting = state.starting;
    status.busy = state.busy;
    status.voiceNote = voice.hasCapture() || voice.busy();
    return status;
}

} // namespace

// ---- Commands

bool AppDelegate::screenCommandOpens()
{
    switch (RouteCommand::screenCommand(statusOf(*recorder, *countdown, *recording, *voice))) {
    case RouteCommand::Reply::stop:
        stopRecording();
        return false;
    case RouteCommand::Reply::ignore:
        return false;
    case RouteCommand::Reply::voiceFirst:
        Toast::show(u"Сначала остановите запись голоса"_s);
        return false;
    case RouteCommand::Reply::open:
        break;
    }
    if (!hasAccess())
        return false;
    // The recording panel or the chooser comes first: the recorder's libraries load meanwhile.
    MediaPrefetch::start();
    return true;
}

void AppDelegate::recordArea()
{
    if (!screenCommandOpens())
        return;
    if (defaults.boolValue(PrefKey::recRememberArea)) {
        const QRectF stored = GeometryString::toRect(defaults.string(PrefKey::recLastArea));
        if (!stored.isEmpty()) {
            openRecordPanel(RecordTarget::area(stored));
            return;
        }
    }
    selectRecordArea();
}

void AppDelegate::recordWindow()
{
    if (!screenCommandOpens())
        return;
    closeRecordPanel();
    const QPointer<AppDelegate> self(this);
    picker->begin(
        [self](const ShareableWindow& window) {
            if (self)
                self->openRecordPanel(RecordTarget::windowOf(window.id));
        },
        [self](CaptureError error) {
            if (self)
                self->report(error);
        });
}

void AppDelegate::recordScreen()
{
    if (!screenCommandOpens())
        return;
    const std::optional<ScreenInfo> screen = Capture::screenUnderCursor();
    if (!screen) {
        QApplication::beep();
        return;
    }
    openRecordPanel(RecordTarget::screenNamed(screen->name));
}

void AppDelegate::selectRecordArea()
{
    if (!hasAccess())
        return;
    closeRecordPanel();
    const QPointer<AppDelegate> self(this);
    selector->begin(
        std::nullopt, false,
        [self](QRectF rect) {
            if (!self)
                return;
            // Stored on every selection, so turning "remember" on later finds the latest.
            self->defaults.set(QString::fromLatin1(PrefKey::recLastArea), GeometryString::fromRect(rect));
            self->openRecordPanel(RecordTarget::area(rect));
        },
        [self] {
            if (self)
                self->recordCancelled();
        });
}

// ---- The panel's callbacks

void AppDelegate::recordCancelled()
{
    if (!recording->toProject)
        return;
    recording->toProject = false;
    bringEditorBack();
}

void AppDelegate::recordFrameChanged(std::optional<QRectF> frame)
{
    if (!frame) {
        hideRecordFrame();
        return;
    }
    const std::optional<RecordTarget> target = recHud->target();
    std::optional<QRectF> windowFrame;
    if (target && target->kind == RecordTarget::Kind::window && recHud->windowFrame)
        windowFrame = recHud->windowFrame(target->window);
    std::function<void(QRectF)> onResize;
    if (target && target->kind != RecordTarget::Kind::screen) {
        const QPointer<AppDelegate> self(this);
        onResize = [self](QRectF rect) {
            if (self)
                self->recHud->resized(rect);
        };
    }
    // A window's frame may not leave the window.
    recFrame->show(*frame, windowFrame, std::move(onResize));
    if (!target || target->kind != RecordTarget::Kind::window)
        return;
    if (recording->snapCache && recording->snapCache->first == target->window)
        recFrame->setSnaps(recording->snapCache->second);
    else if (windowFrame)
        findSnaps(target->window, *windowFrame);
}

void AppDelegate::findSnaps(quint32 window, QRectF frame)
{
    [](QPointer<AppDelegate> self, quint32 window, QRectF frame) -> QCoro::Task<> {
        const ScreenLayout layout = self->recHud->screens();
        ShareableWindow shareable;
        shareable.id = window;
        shareable.frame = layout.captureFromDesktop(frame);
        QCoro::Task<CaptureResult<QImage>> capturing = Capture::imageOf(shareable, false);
        const CaptureResult<QImage> picture = co_await capturing;
        // Without a picture the frame simply has no snap lines for this window.
        if (!self || !picture.ok())
            co_return;
        QFuture<PanelSnaps> finding
            = QtConcurrent::run([image = picture.value(), frame] { return PanelSnaps::find(image, frame); });
        const PanelSnaps lines = co_await finding;
        if (!self)
            co_return;
        self->recording->snapCache = std::make_pair(window, lines);
        const std::optional<RecordTarget> target = self->recHud->target();
        if (self->recHud->panel() && target && target->kind == RecordTarget::Kind::window && target->window == window)
            self->recFrame->setSnaps(lines);
    }(this, window, frame);
}

void AppDelegate::recordStart(const RecordTarget& target, bool toEditor)
{
    // A piece recorded for the editor's project goes to the editor.
    recording->toEditor = toEditor || recording->toProject;
    recording->toProject = false;
    recording->lastTarget = target;
    if (target.kind == RecordTarget::Kind::area) {
        // A fixed frame that lets clicks through.
        recFrame->show(target.rect, std::nullopt, {});
        if (defaults.boolValue(PrefKey::recDim))
            recFrame->dim(target.rect, false);
    } else {
        hideRecordFrame();
    }
    startRecording(target);
}

// ---- From the countdown to a running recorder

void AppDelegate::startRecording(const RecordTarget& target)
{
    const ScreenLayout layout = recHud->screens();
    const std::optional<QRectF> rect = recordRect(target);
    std::optional<ScreenInfo> screen = recordScreenOf(target);
    if (!screen && !layout.isEmpty())
        screen = layout.screens().first();
    std::optional<QPointF> center;
    if (rect && screen) {
        const qsizetype index = TargetPlace::screenIndex(target, rect, layout);
        if (index >= 0)
            center = TargetPlace::qtPoint(rect->center(), layout, index);
    }
    const int seconds = int(defaults.intValue(PrefKey::recCountdown));
    const QPointer<AppDelegate> self(this);
    countdown->run(seconds, screen.value_or(ScreenInfo {}), center, u"запись через"_s, [self, target] {
        if (self)
            self->beginRecording(target);
    });
}

void AppDelegate::beginRecording(const RecordTarget& target)
{
    recording->starting = true;
    const bool microphone = defaults.boolValue(PrefKey::mic);
    const bool systemAudio = defaults.boolValue(PrefKey::sound);
    if (defaults.boolValue(PrefKey::recControls)) {
        if (const std::optional<ScreenInfo> screen = recordScreenOf(target)) {
            recControls->show(*screen, microphone || systemAudio);
            recFrame->stayBelow(recControls->panel());
        }
    }
    const std::optional<quint32> keyWindow = keyOverlay->prepare(target);
    // Inside a lesson every recording is the lesson's next part.
    const std::optional<QString> file
        = recording->lesson ? std::optional<QString>(recording->lesson->nextFile()) : std::nullopt;

    [](QPointer<AppDelegate> self, RecordTarget target, bool microphone, bool systemAudio,
        std::optional<quint32> keyWindow, std::optional<QString> file) -> QCoro::Task<> {
        QCoro::Task<Result<bool, RecordError>> starting
            = self->recorder->start(target, microphone, systemAudio, keyWindow, file);
        Result<bool, RecordError> started = co_await starting;
        // A part's number taken meanwhile by a file from elsewhere moves the part to the next
        // free number: a name with " 2" would drop out of the lesson's numbering.
        for (int attempt = 0; attempt < 3 && self && self->recording->lesson && !started.ok()
             && started.error().kind == RecordError::Kind::fileTaken;
             ++attempt) {
            QCoro::Task<Result<bool, RecordError>> again = self->recorder->start(
                target, microphone, systemAudio, keyWindow, self->recording->lesson->nextFile());
            started = co_await again;
        }
        if (!self)
            co_return;
        self->recording->starting = false;
        if (started.ok()) {
            self->keyOverlay->start();
            self->recordingUI(true);
            if (target.kind == RecordTarget::Kind::area && self->defaults.boolValue(PrefKey::recDim))
                self->recFrame->dim(target.rect, false);
            co_return;
        }
        self->recControls->hide();
        self->keyOverlay->stop();
        self->hideRecordFrame();
        if (self->recording->toEditor) {
            self->recording->toEditor = false;
            self->bringEditorBack();
        }
        Alert(u"Запись не началась"_s, started.error().description(), {u"OK"_s}).run();
    }(this, target, microphone, systemAudio, keyWindow, file);
}

// ---- Geometry

std::optional<QRectF> AppDelegate::recordRect(const RecordTarget& target) const
{
    std::optional<QRectF> windowFrame;
    // The window's frame now: it follows a window moved since it was picked.
    if (target.kind == RecordTarget::Kind::window && recHud->windowFrame)
        windowFrame = recHud->windowFrame(target.window);
    return TargetPlace::rect(target, recHud->screens(), windowFrame);
}

std::optional<ScreenInfo> AppDelegate::recordScreenOf(const RecordTarget& target) const
{
    const ScreenLayout layout = recHud->screens();
    const qsizetype index = TargetPlace::screenIndex(target, recordRect(target), layout);
    if (index < 0)
        return std::nullopt;
    return layout.screens().at(index);
}

// ---- Small steps the route repeats

void AppDelegate::closeRecordPanel()
{
    if (!recHud->panel())
        return;
    recHud->close();
    recordFrameChanged(std::nullopt);
}

void AppDelegate::openRecordPanel(const RecordTarget& target)
{
    closeRecordPanel();
    recHud->show(target);
    if (recHud->panel())
        recFrame->stayBelow(recHud->panel());
}

void AppDelegate::hideRecordFrame()
{
    recFrame->hide();
    recFrame->undim();
}

void AppDelegate::bringEditorBack()
{
    QWidget* window = videoEditor->window();
    if (!window || !window->isVisible())
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    ActivationPolicy::activateIgnoringOthers();
}
