// The delegate's recording and lesson commands: each hands over to the recording route, which
// holds the whole route and its state. Here too: the route's outside effects that reach the
// editor, the cards, the web service and the settings window.
#include "app/shell/AppDelegate.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/ScreenLayout.h"
#include "cloud/Cloud.h"
#include "editor/VideoEditor.h"
#include "platform/StatusItem.h"
#include "record-ui/RecordSteps.h"
#include "record-ui/RecordingRoute.h"
#include "recording/CursorLog.h"
#include "recording/InterruptedRecording.h"
#include "recording/RecordTarget.h"
#include "settings/SettingsWindow.h"
#include "shots/QuickAccess.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPointer>

#include <qcorotask.h>

namespace {

// Runs `then` once when the watched window is hidden (closed by the user), then goes.
class HiddenOnce final : public QObject {
public:
    HiddenOnce(QWidget* window, std::function<void()> then)
        : QObject(window)
        , then(std::move(then))
    {
        setObjectName(name);
        window->installEventFilter(this);
    }

    static constexpr const char* name = "quobixHiddenOnce";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched == parent()) {
            const std::function<void()> run = std::move(then);
            deleteLater();
            watched->removeEventFilter(this);
            if (run)
                run();
        }
        return false;
    }

private:
    std::function<void()> then;
};

} // namespace

void AppDelegate::wireRecordingRoute()
{
    RecordSteps& steps = route->steps();
    const QPointer<AppDelegate> self(this);
    steps.upload = [](QString file, double durationSec) -> QCoro::Task<Result<QUrl>> {
        QCoro::Task<CloudResult<QUrl>> uploading = Cloud::shared().uploadVideo(file, durationSec, {});
        const CloudResult<QUrl> uploaded = co_await uploading;
        if (!uploaded.ok())
            co_return Failure {uploaded.error().message()};
        co_return uploaded.value();
    };
    steps.signedIn = [] { return Cloud::shared().defaults.contains(QString::fromLatin1(PrefKey::email)); };
    steps.editorWindow = [self]() -> QWidget* { return self ? self->videoEditor->window() : nullptr; };
    steps.addToEditor = [self](const QString& file) {
        if (self)
            self->videoEditor->add(file);
    };
    steps.editorMayReplace
        = [self] { return self && (!self->videoEditor->isOpen() || self->videoEditor->mayDropEdits()); };
    steps.openInEditor = [self](const QStringList& files, const QString& title) {
        if (self)
            self->videoEditor->open(files, title, VideoEditor::Replace::confirmed);
    };
    steps.showCard = [self](const QString& file, double durationSec) {
        if (self)
            self->quick->show(file, durationSec);
    };
    steps.openSettings = [self](std::function<void()> closed) {
        if (!self)
            return;
        self->settings->show(SettingsPage::recording, true);
        QWidget* window = self->settings->window();
        if (!window)
            return;
        // One watcher at a time: the panel's button may open the window that is already open.
        for (QObject* old : window->findChildren<QObject*>(QLatin1String(HiddenOnce::name), Qt::FindDirectChildrenOnly))
            delete old;
        new HiddenOnce(window, std::move(closed));
    };
}

void AppDelegate::recordArea()
{
    route->recordArea();
}

void AppDelegate::recordWindow()
{
    route->recordWindow();
}

void AppDelegate::recordScreen()
{
    route->recordScreen();
}

void AppDelegate::recordVoice()
{
    route->recordVoice();
}

void AppDelegate::togglePause()
{
    route->togglePause();
}

void AppDelegate::restartRecording()
{
    route->restartRecording();
}

void AppDelegate::stopRecording()
{
    route->stopRecording();
}

void AppDelegate::discardRecording()
{
    route->discardRecording();
}

void AppDelegate::retakeLessonPart()
{
    route->retakeLessonPart();
}

void AppDelegate::assembleLesson()
{
    route->assembleLesson();
}

void AppDelegate::endLesson()
{
    route->endLesson();
}

void AppDelegate::selectRecordArea()
{
    route->selectRecordArea();
}

void AppDelegate::recordMore()
{
    route->recordMore();
}

void AppDelegate::startLesson()
{
    route->startLesson();
}

void AppDelegate::resumeLesson(const QString& folder)
{
    route->resumeLesson(folder);
}

void AppDelegate::openLessonsFolder()
{
    route->openLessonsFolder();
}

void AppDelegate::finishLessonPart(const QString& file, double durationSec)
{
    route->finishLessonPart(file, durationSec);
}

void AppDelegate::recordStart(const RecordTarget& target, bool toEditor)
{
    route->recordStart(target, toEditor);
}

void AppDelegate::recordCancelled()
{
    route->recordCancelled();
}

void AppDelegate::pauseFromControls()
{
    route->pauseFromControls();
}

void AppDelegate::finishRecordingsBeforeQuit()
{
    route->finishRecordingsBeforeQuit();
}

void AppDelegate::refreshRecordingClock()
{
    route->refreshRecordingClock();
}

RecordSteps& AppDelegate::recordSteps()
{
    return route->steps();
}

RecordControls& AppDelegate::recordControls() const
{
    return route->controls();
}

RecordHUD& AppDelegate::recordHud() const
{
    return route->hud();
}

RecordingState& AppDelegate::recordingState() const
{
    return route->recordingState();
}

LessonBar& AppDelegate::lessonBarView() const
{
    return route->lessonBar();
}

VoiceRecorder& AppDelegate::voiceRecorder() const
{
    return route->voice();
}

void AppDelegate::fillLessons()
{
    route->fillLessons(lessonsItem->menu());
    lessonsItem->setEnabled(true);
}

void AppDelegate::recordingInterrupted(const InterruptedRecording& ended)
{
    route->recordingInterrupted(ended);
}
