// The end of the recording route: a recording whose stream died, the automatic zoom pass, and
// the after-recording actions that hand the file on (lesson, clipboard, editor, card, upload
// or a notice naming the folder).
#include "app/shell/AppDelegate.h"

#include "app/controls/Alert.h"
#include "app/controls/Toast.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/Countdown.h"
#include "cloud/Cloud.h"
#include "editor/VideoEditor.h"
#include "platform/Workspace.h"
#include "record-ui/AfterRecording.h"
#include "record-ui/RecordHUD.h"
#include "record-ui/RecordSteps.h"
#include "record-ui/RecordingState.h"
#include "record-ui/RouteCommand.h"
#include "record-ui/VoiceRecorder.h"
#include "recording/AutoZoom.h"
#include "recording/Recorder.h"
#include "shots/QuickAccess.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// How long after the actions the panel opens again for the same target.
constexpr int reopenDelayMs = 400;

RecordSteps standardSteps()
{
    RecordSteps steps;
    steps.toast = [](const QString& text) { Toast::show(text); };
    steps.join = [](QStringList parts, QString into) { return Recorder::join(std::move(parts), std::move(into)); };
    steps.zoom = [](QString file, CursorLog log, double durationSec) {
        return AutoZoom::apply(std::move(file), std::move(log), durationSec);
    };
    steps.upload = [](QString file, double durationSec) -> QCoro::Task<Result<QUrl>> {
        QCoro::Task<CloudResult<QUrl>> uploading = Cloud::shared().uploadVideo(file, durationSec, {});
        const CloudResult<QUrl> uploaded = co_await uploading;
        if (!uploaded.ok())
            co_return Failure {uploaded.error().message()};
        co_return uploaded.value();
    };
    steps.openLink = [](const QUrl& url) { Workspace::open(url); };
    return steps;
}

} // namespace

RecordSteps& AppDelegate::recordSteps()
{
    if (!recSteps)
        recSteps = std::make_unique<RecordSteps>(standardSteps());
    return *recSteps;
}

void AppDelegate::recordingInterrupted(
    std::optional<QString> file, double seconds, std::optional<CursorLog> log, QString reason)
{
    Q_UNUSED(reason);
    recordingUI(false);
    // The destination is the dead recording's; a new one must not inherit it.
    const bool toEditor = recording->toEditor;
    recording->toEditor = false;
    if (!file) {
        if (toEditor)
            bringEditorBack();
        return;
    }
    // Held until the actions ran, so no recording starts over the one being finished.
    recording->busy = true;
    [](QPointer<AppDelegate> self, QString file, double seconds, std::optional<CursorLog> log,
        bool toEditor) -> QCoro::Task<> {
        QCoro::Task<> finishing = AppDelegate::zoomAndFinish(self, file, std::move(log), seconds, toEditor);
        co_await finishing;
        if (self)
            self->recording->busy = false;
    }(this, *file, seconds, std::move(log), toEditor);
}

QCoro::Task<> AppDelegate::zoomAndFinish(
    QPointer<AppDelegate> self, QString file, std::optional<CursorLog> log, double duration, bool toEditor)
{
    if (!self)
        co_return;
    const std::optional<Lesson>& lesson = self->recording->lesson;
    const bool lessonPart
        = AfterRecording::isLessonPart(file, lesson ? std::optional<QString>(lesson->folder) : std::nullopt);
    switch (AfterRecording::zoom(log.has_value(), lessonPart, duration)) {
    case AfterRecording::Zoom::skip:
        break;
    case AfterRecording::Zoom::apply: {
        self->recordSteps().toast(u"Добавляю автозум…"_s);
        QCoro::Task<Result<bool, MediaError>> zooming = self->recordSteps().zoom(file, *log, duration);
        const Result<bool, MediaError> zoomed = co_await zooming;
        if (!self)
            co_return;
        if (!zoomed.ok())
            self->recordSteps().toast(u"Автозум не получился, запись сохранена без него"_s);
        break;
    }
    case AfterRecording::Zoom::tooLong:
        self->recordSteps().toast(u"Запись длиннее 10 минут — сохранена без автозума, чтобы не нагружать компьютер"_s);
        break;
    }
    self->finishRecording(file, duration, toEditor);
}

void AppDelegate::finishRecording(const QString& file, double duration, bool toEditor)
{
    const std::optional<QString> lessonFolder
        = recording->lesson ? std::optional<QString>(recording->lesson->folder) : std::nullopt;
    AfterRecording::Situation situation;
    situation.lessonPart = AfterRecording::isLessonPart(file, lessonFolder);
    situation.toEditor = toEditor;
    situation.hasLastTarget = recording->lastTarget.has_value();
    situation.signedIn = Cloud::shared().defaults.contains(QString::fromLatin1(PrefKey::email));
    const AfterRecording::Plan plan = AfterRecording::plan(situation, AfterRecording::Switches::fromPrefs());

    if (plan.end == AfterRecording::End::lessonPart) {
        finishLessonPart(file, duration);
        return;
    }
    if (plan.copy) {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(file)});
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setMimeData(data);
    }
    if (plan.reopenPanel) {
        const QPointer<AppDelegate> self(this);
        QTimer::singleShot(reopenDelayMs, this, [self] {
            if (!self || !self->recording->lastTarget)
                return;
            RouteStatus status;
            status.recording = self->recorder->hasStream() || self->recorder->isPaused();
            status.countingDown = self->countdown->isRunning();
            status.starting = self->recording->starting;
            status.busy = self->recording->busy;
            if (RouteCommand::isIdle(status))
                self->openRecordPanel(*self->recording->lastTarget);
        });
    }
    switch (plan.end) {
    case AfterRecording::End::lessonPart:
        break;
    case AfterRecording::End::editor:
        videoEditor->add(file);
        break;
    case AfterRecording::End::card:
        // The card uploads by itself when that is asked for and the user is signed in.
        quick->show(file, duration);
        break;
    case AfterRecording::End::upload:
        recordSteps().toast(u"Загружаю запись…"_s);
        uploadRecording(this, file, duration);
        break;
    case AfterRecording::End::folderToast:
        recordSteps().toast(AfterRecording::folderNotice(file));
        break;
    }
}

QCoro::Task<> AppDelegate::uploadRecording(QPointer<AppDelegate> self, QString file, double duration)
{
    QCoro::Task<Result<QUrl>> uploading = self->recordSteps().upload(file, duration);
    const Result<QUrl> uploaded = co_await uploading;
    if (!uploaded.ok()) {
        Alert(u"Запись не загрузилась"_s, u"Файл остался на компьютере. "_s + uploaded.error().message, {u"OK"_s})
            .run();
        co_return;
    }
    const QUrl link = uploaded.value();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(link.toString(QUrl::FullyEncoded));
    if (!self)
        co_return;
    self->recordSteps().toast(u"Ссылка на запись скопирована"_s);
    // Only a web page goes to the browser; another scheme could start some other program.
    if (self->defaults.boolValue(PrefKey::afterRecOpen) && AfterRecording::isWebLink(link))
        self->recordSteps().openLink(link);
}
