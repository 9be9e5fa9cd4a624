// The first half of the recording route: the route's windows and their wiring, the state
// machine, the commands that begin a screen recording, the panel's callbacks, and the way from
// the panel's start button through the countdown to a running recorder. Pause, stop, restart
// and discard are in RecordingRouteRun.cpp, the after-recording actions in
// RecordingRouteFinish.cpp, the lessons and the voice note in RecordingRouteLessons.cpp.
#include "record-ui/RecordingRoute.h"

#include "app/controls/Alert.h"
#include "app/controls/Toast.h"
#include "app/prefs/GeometryString.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/AreaSelector.h"
#include "capture/Capture.h"
#include "capture/Countdown.h"
#include "capture/PermissionGate.h"
#include "capture/WindowPicker.h"
#include "platform/ActivationPolicy.h"
#include "platform/StackingWatch.h"
#include "platform/StatusItem.h"
#include "platform/media/MediaPrefetch.h"
#include "record-ui/BarPanel.h"
#include "record-ui/HudPanel.h"
#include "record-ui/LessonBar.h"
#include "record-ui/MicPreview.h"
#include "record-ui/RecordControls.h"
#include "record-ui/RecordFrame.h"
#include "record-ui/RecordHUD.h"
#include "record-ui/RecordSteps.h"
#include "record-ui/RecordingState.h"
#include "record-ui/TargetPlace.h"
#include "record-ui/VoiceRecorder.h"
#include "recording/CursorLog.h"
#include "recording/InterruptedRecording.h"
#include "recording/KeyOverlay.h"
#include "recording/RecordTarget.h"
#include "recording/Recorder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// Wraps a member call so that it does nothing once the route is gone.
template <class... Args>
auto weakly(RecordingRoute* route, void (RecordingRoute::*method)(Args...))
{
    return [self = QPointer<RecordingRoute>(route), method](Args... args) {
        if (self)
            (self.data()->*method)(std::forward<Args>(args)...);
    };
}

template <class T>
std::unique_ptr<T> orNew(std::unique_ptr<T> given)
{
    return given ? std::move(given) : std::make_unique<T>();
}

} // namespace

RecordingRoute::RecordingRoute(Shared shared, std::unique_ptr<Recorder> recorder, std::unique_ptr<VoiceRecorder> voice)
    : m_shared(shared)
    , m_defaults(PrefStore::shared())
    , m_recorder(orNew(std::move(recorder)))
    , m_voice(orNew(std::move(voice)))
    , m_hud(std::make_unique<RecordHUD>())
    , m_frame(std::make_unique<RecordFrame>())
    , m_controls(std::make_unique<RecordControls>())
    , m_keyOverlay(std::make_unique<KeyOverlay>())
    , m_lessonBar(std::make_unique<LessonBar>())
    , m_state(std::make_unique<RecordingState>())
    , m_steps(std::make_unique<RecordSteps>(RecordSteps::standard()))
{
}

RecordingRoute::~RecordingRoute() = default;

void RecordingRoute::wire()
{
    const QPointer<RecordingRoute> self(this);
    m_recorder->onStreamDied = weakly(this, &RecordingRoute::recordingDied);
    m_recorder->onInterrupted = weakly(this, &RecordingRoute::recordingInterrupted);
    m_recorder->onSoundSourceFailed = [self](bool microphone, QString reason) {
        if (self)
            self->soundSourceFailed(microphone, reason);
    };
    m_lessonBar->onRetake = weakly(this, &RecordingRoute::retakeLessonPart);
    m_lessonBar->onAssemble = weakly(this, &RecordingRoute::assembleLesson);
    m_lessonBar->onEnd = weakly(this, &RecordingRoute::endLesson);
    // The lesson bar's pills stay clickable over the recording panel's veil.
    m_frame->keepClickable
        = [bar = QPointer<LessonBar>(m_lessonBar.get())]() -> QWidget* { return bar ? bar->panel() : nullptr; };
    m_controls->onPause = weakly(this, &RecordingRoute::pauseFromControls);
    m_controls->onStop = weakly(this, &RecordingRoute::stopRecording);
    m_controls->onRestart = weakly(this, &RecordingRoute::restartRecording);
    m_controls->onDiscard = weakly(this, &RecordingRoute::discardRecording);
    m_hud->setLevelSource(&MicPreview::shared());
    m_hud->onFrame = weakly(this, &RecordingRoute::recordFrameChanged);
    m_hud->onStart = [self](RecordTarget target, bool toEditor) {
        if (self)
            self->recordStart(target, toEditor);
    };
    m_hud->onCancel = weakly(this, &RecordingRoute::recordCancelled);
    m_hud->onShown = weakly(this, &RecordingRoute::panelShown);
    m_hud->onReselect = weakly(this, &RecordingRoute::selectRecordArea);
    m_hud->onSettings = weakly(this, &RecordingRoute::openSettings);
}

void RecordingRoute::setTray(StatusItem* item, QMenu* menu)
{
    m_tray = item;
    m_menu = menu;
}

// ---- The state machine

RouteState RecordingRoute::state() const
{
    if (m_state->starting)
        return RouteState::starting;
    if (m_state->finishing)
        return RouteState::finishing;
    if (m_recorder->isPaused())
        return RouteState::paused;
    if (m_recorder->hasStream())
        return RouteState::recording;
    // The recorder let go of a recording the route did not end (its stream died and the
    // recorder is finishing it), or a restart or discard is between the recorder's end and
    // what follows.
    if (m_state->live || m_state->busy)
        return RouteState::finishing;
    if (m_state->counting && m_shared.countdown.isRunning())
        return RouteState::countingDown;
    if (m_voice->isActive())
        return RouteState::voiceNote;
    if (choosing())
        return RouteState::choosing;
    return RouteState::idle;
}

bool RecordingRoute::choosing() const
{
    return m_hud->panel() != nullptr || (m_state->selecting && m_shared.selector.isBusy())
        || (m_state->picking && m_shared.picker.isBusy());
}

bool RecordingRoute::isBusy() const
{
    return RouteCommand::isBusy(state()) || m_voice->isActive();
}

bool RecordingRoute::hasAccess()
{
    return m_shared.gate.hasAccess();
}

// ---- Commands

bool RecordingRoute::beginAllowed()
{
    switch (RouteCommand::begin(state())) {
    case RouteCommand::Reply::open:
        return true;
    case RouteCommand::Reply::voiceFirst:
        Toast::show(u"Сначала остановите запись голоса"_s);
        return false;
    case RouteCommand::Reply::stop:
    case RouteCommand::Reply::ignore:
    case RouteCommand::Reply::screenFirst:
        break;
    }
    return false;
}

bool RecordingRoute::screenCommandOpens()
{
    switch (RouteCommand::screenCommand(state())) {
    case RouteCommand::Reply::stop:
        stopRecording();
        return false;
    case RouteCommand::Reply::ignore:
    case RouteCommand::Reply::screenFirst:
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

void RecordingRoute::recordArea()
{
    if (!screenCommandOpens())
        return;
    if (m_defaults.boolValue(PrefKey::recRememberArea)) {
        const QRectF stored = GeometryString::toRect(m_defaults.string(PrefKey::recLastArea));
        if (!stored.isEmpty()) {
            openRecordPanel(RecordTarget::area(stored));
            return;
        }
    }
    selectRecordArea();
}

void RecordingRoute::recordWindow()
{
    if (!screenCommandOpens())
        return;
    closeRecordPanel();
    const QPointer<RecordingRoute> self(this);
    m_state->picking = true;
    m_shared.picker.begin(
        [self](const ShareableWindow& window) {
            if (!self)
                return;
            self->m_state->picking = false;
            // A voice note may have begun while the windows were offered.
            if (!self->beginAllowed()) {
                self->recordCancelled();
                return;
            }
            self->openRecordPanel(RecordTarget::windowOf(window.id));
        },
        [self](CaptureError error) {
            if (!self)
                return;
            self->m_state->picking = false;
            self->m_shared.gate.report(error);
        });
}

void RecordingRoute::recordScreen()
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

void RecordingRoute::selectRecordArea()
{
    if (!hasAccess())
        return;
    closeRecordPanel();
    const QPointer<RecordingRoute> self(this);
    m_state->selecting = true;
    m_shared.selector.begin(
        std::nullopt, false,
        [self](QRectF rect) {
            if (!self)
                return;
            self->m_state->selecting = false;
            // Stored on every selection, so turning "remember" on later finds the latest.
            self->m_defaults.set(QString::fromLatin1(PrefKey::recLastArea), GeometryString::fromRect(rect));
            // A voice note may have begun while the area was being dragged.
            if (!self->beginAllowed()) {
                self->recordCancelled();
                return;
            }
            self->openRecordPanel(RecordTarget::area(rect));
        },
        [self] {
            if (!self)
                return;
            self->m_state->selecting = false;
            self->recordCancelled();
        });
}

// ---- The panel's callbacks

void RecordingRoute::recordCancelled()
{
    stopFollowing();
    if (!m_state->toProject)
        return;
    m_state->toProject = false;
    bringEditorBack();
}

void RecordingRoute::panelShown(bool shown)
{
    if (shown) {
        m_recorder->listen(m_defaults.boolValue(PrefKey::sound));
        return;
    }
    // A start closes the panel just before it tells the route: the reading ends once it is
    // clear that no recording follows.
    QTimer::singleShot(0, this, [self = QPointer<RecordingRoute>(this)] {
        if (self && !self->m_hud->panel() && !self->m_state->counting && !self->m_state->starting)
            self->m_recorder->listen(false);
    });
}

void RecordingRoute::recordFrameChanged(std::optional<QRectF> frame)
{
    if (!frame) {
        hideRecordFrame();
        return;
    }
    const std::optional<RecordTarget> target = m_hud->target();
    std::optional<QRectF> windowFrame;
    if (target && target->kind == RecordTarget::Kind::window && m_hud->windowFrame)
        windowFrame = m_hud->windowFrame(target->window);
    std::function<void(QRectF)> onResize;
    if (target && target->kind != RecordTarget::Kind::screen) {
        const QPointer<RecordingRoute> self(this);
        onResize = [self](QRectF rect) {
            if (self)
                self->m_hud->resized(rect);
        };
    }
    // A window's frame may not leave the window.
    m_frame->show(*frame, windowFrame, std::move(onResize));
    if (!target || target->kind != RecordTarget::Kind::window)
        return;
    if (m_state->snapCache && m_state->snapCache->first == target->window)
        m_frame->setSnaps(m_state->snapCache->second);
    else if (windowFrame)
        findSnaps(target->window, *windowFrame);
}

void RecordingRoute::findSnaps(quint32 window, QRectF frame)
{
    [](QPointer<RecordingRoute> self, quint32 window, QRectF frame) -> QCoro::Task<> {
        const ScreenLayout layout = self->m_hud->screens();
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
        self->m_state->snapCache = std::make_pair(window, lines);
        const std::optional<RecordTarget> target = self->m_hud->target();
        if (self->m_hud->panel() && target && target->kind == RecordTarget::Kind::window && target->window == window)
            self->m_frame->setSnaps(lines);
    }(this, window, frame);
}

void RecordingRoute::recordStart(const RecordTarget& target, bool toEditor)
{
    stopFollowing();
    // Never a second recording over one being counted down, started, recorded or finished, nor
    // beside a voice note. The panel has closed already: its frame and veil go with the refusal
    // (unless they are a running recording's).
    if (!beginAllowed()) {
        if (RouteCommand::screenQuiet(state())) {
            hideRecordFrame();
            recordCancelled();
        }
        return;
    }
    // A window closed or a screen unplugged between its last change and the start key.
    if (!isThere(target)) {
        hideRecordFrame();
        chooseAgain(target);
        return;
    }
    // A piece recorded for the editor's project goes to the editor.
    m_state->toEditor = toEditor || m_state->toProject;
    m_state->toProject = false;
    m_state->lastTarget = target;
    if (target.kind == RecordTarget::Kind::area) {
        // A fixed frame that lets clicks through.
        m_frame->show(target.rect, std::nullopt, {});
        if (m_defaults.boolValue(PrefKey::recDim))
            m_frame->dim(target.rect, false);
    } else {
        hideRecordFrame();
    }
    startRecording(target);
}

void RecordingRoute::openSettings()
{
    if (!m_steps->openSettings)
        return;
    const QPointer<RecordingRoute> self(this);
    m_steps->openSettings([self] {
        // The panel becomes the active window again, as it was before the settings opened:
        // being activated lifts it above other windows with the switches as they now are.
        if (!self)
            return;
        if (HudPanel* panel = self->m_hud->panel(); panel && panel->isVisible()) {
            panel->raise();
            panel->activateWindow();
        }
    });
}

// ---- From the countdown to a running recorder

void RecordingRoute::startRecording(const RecordTarget& target)
{
    const ScreenLayout layout = m_hud->screens();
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
    const int seconds = int(m_defaults.intValue(PrefKey::recCountdown));
    const QPointer<RecordingRoute> self(this);
    m_state->counting = true;
    m_shared.countdown.run(seconds, screen.value_or(ScreenInfo {}), center, u"запись через"_s, [self, target] {
        if (!self)
            return;
        self->m_state->counting = false;
        self->beginRecording(target);
    });
}

void RecordingRoute::beginRecording(const RecordTarget& target)
{
    m_state->starting = true;
    m_state->failedSources.clear();
    delete m_state->soundNotice.data();
    const bool microphone = m_defaults.boolValue(PrefKey::mic);
    const bool systemAudio = m_defaults.boolValue(PrefKey::sound);
    if (m_defaults.boolValue(PrefKey::recControls)) {
        if (const std::optional<ScreenInfo> screen = recordScreenOf(target)) {
            m_controls->show(*screen, microphone || systemAudio);
            m_frame->stayBelow(m_controls->panel());
        }
    }
    const std::optional<quint32> keyWindow = m_keyOverlay->prepare(target);
    // Inside a lesson every recording is the lesson's next part.
    const std::optional<QString> file
        = m_state->lesson ? std::optional<QString>(m_state->lesson->nextFile()) : std::nullopt;

    [](QPointer<RecordingRoute> self, RecordTarget target, bool microphone, bool systemAudio,
        std::optional<quint32> keyWindow, std::optional<QString> file) -> QCoro::Task<> {
        QCoro::Task<Result<bool, RecordError>> starting
            = self->m_recorder->start(target, microphone, systemAudio, keyWindow, file);
        Result<bool, RecordError> started = co_await starting;
        // A part's number taken meanwhile by a file from elsewhere moves the part to the next
        // free number: a name with " 2" would drop out of the lesson's numbering.
        for (int attempt = 0; attempt < 3 && self && self->m_state->lesson && !started.ok()
             && started.error().kind == RecordError::Kind::fileTaken;
             ++attempt) {
            QCoro::Task<Result<bool, RecordError>> again = self->m_recorder->start(
                target, microphone, systemAudio, keyWindow, self->m_state->lesson->nextFile());
            started = co_await again;
        }
        if (!self)
            co_return;
        self->m_state->starting = false;
        if (started.ok()) {
            self->m_state->live = true;
            self->m_keyOverlay->start();
            self->recordingUI(true);
            if (target.kind == RecordTarget::Kind::area && self->m_defaults.boolValue(PrefKey::recDim))
                self->m_frame->dim(target.rect, false);
            co_return;
        }
        self->m_controls->hide();
        self->m_keyOverlay->stop();
        self->hideRecordFrame();
        if (self->m_state->toEditor) {
            self->m_state->toEditor = false;
            self->bringEditorBack();
        }
        Alert(u"Запись не началась"_s, started.error().description(), {u"OK"_s}).run();
    }(this, target, microphone, systemAudio, keyWindow, file);
}

// ---- Geometry

std::optional<QRectF> RecordingRoute::recordRect(const RecordTarget& target) const
{
    std::optional<QRectF> windowFrame;
    // The window's frame now: it follows a window moved since it was picked.
    if (target.kind == RecordTarget::Kind::window && m_hud->windowFrame)
        windowFrame = m_hud->windowFrame(target.window);
    return TargetPlace::rect(target, m_hud->screens(), windowFrame);
}

std::optional<ScreenInfo> RecordingRoute::recordScreenOf(const RecordTarget& target) const
{
    const ScreenLayout layout = m_hud->screens();
    const qsizetype index = TargetPlace::screenIndex(target, recordRect(target), layout);
    if (index < 0)
        return std::nullopt;
    return layout.screens().at(index);
}

// ---- Small steps the route repeats

void RecordingRoute::closeRecordPanel()
{
    stopFollowing();
    if (!m_hud->panel())
        return;
    m_hud->close();
    recordFrameChanged(std::nullopt);
}

void RecordingRoute::openRecordPanel(const RecordTarget& target)
{
    closeRecordPanel();
    m_hud->show(target);
    if (!m_hud->panel())
        return;
    m_frame->stayBelow(m_hud->panel());
    followTarget();
}

void RecordingRoute::followTarget()
{
    const QPointer<RecordingRoute> self(this);
    const auto changed = [self] {
        // After the event that told, once Qt and the window list have caught up with it.
        if (!self)
            return;
        QTimer::singleShot(0, self.data(), [self] {
            if (self)
                self->targetChanged();
        });
    };
    if (!m_targetWatch)
        m_targetWatch = new StackingWatch(changed, this);
    if (!m_screenWatch.isEmpty())
        return;
    m_screenWatch.append(connect(qApp, &QGuiApplication::screenRemoved, this, changed));
    for (QScreen* screen : QGuiApplication::screens())
        m_screenWatch.append(connect(screen, &QScreen::geometryChanged, this, changed));
}

void RecordingRoute::stopFollowing()
{
    if (m_targetWatch)
        m_targetWatch->deleteLater();
    m_targetWatch = nullptr;
    for (const QMetaObject::Connection& connection : std::as_const(m_screenWatch))
        disconnect(connection);
    m_screenWatch.clear();
}

void RecordingRoute::targetChanged()
{
    if (!m_hud->panel()) {
        stopFollowing();
        return;
    }
    const std::optional<RecordTarget> target = m_hud->target();
    if (!target || isThere(*target))
        return;
    closeRecordPanel();
    chooseAgain(*target);
}

void RecordingRoute::chooseAgain(const RecordTarget& target)
{
    switch (target.kind) {
    case RecordTarget::Kind::window:
        recordWindow();
        break;
    case RecordTarget::Kind::screen:
        recordScreen();
        break;
    case RecordTarget::Kind::area:
        selectRecordArea();
        break;
    }
}

bool RecordingRoute::isThere(const RecordTarget& target) const
{
    std::optional<QRectF> windowFrame;
    if (target.kind == RecordTarget::Kind::window && m_hud->windowFrame)
        windowFrame = m_hud->windowFrame(target.window);
    return TargetPlace::isThere(target, m_hud->screens(), windowFrame);
}

void RecordingRoute::hideRecordFrame()
{
    m_frame->hide();
    m_frame->undim();
}

void RecordingRoute::bringEditorBack()
{
    QWidget* window = m_steps->editorWindow ? m_steps->editorWindow() : nullptr;
    if (!window || !window->isVisible())
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    ActivationPolicy::activateIgnoringOthers();
}
