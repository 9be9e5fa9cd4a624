// The end of the recording route: a recording whose stream died or whose sound source failed,
// the automatic zoom pass, and the after-recording actions that hand the file on (lesson,
// clipboard, editor, card, upload or a notice naming the folder).
#include "record-ui/RecordingRoute.h"

#include "app/controls/Alert.h"
#include "app/controls/Opener.h"
#include "app/controls/Toast.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "record-ui/AfterRecording.h"
#include "record-ui/RecordHUD.h"
#include "record-ui/RecordSteps.h"
#include "record-ui/RecordingState.h"
#include "recording/AutoZoom.h"
#include "recording/InterruptedRecording.h"
#include "recording/Recorder.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// How long after the actions the panel opens again for the same target.
constexpr int reopenDelayMs = 400;
// How long a failed sound source waits for the other one before it is told.
constexpr int soundGatherMs = 300;

} // namespace

RecordSteps RecordSteps::standard()
{
    RecordSteps steps;
    steps.toast = [](const QString& text) { Toast::show(text); };
    steps.join = [](QStringList parts, QString into) { return Recorder::join(std::move(parts), std::move(into)); };
    steps.length = [](QString file) { return Recorder::lengthOf(std::move(file)); };
    steps.zoom = [](QString file, CursorLog log, double durationSec) {
        return AutoZoom::apply(std::move(file), std::move(log), durationSec);
    };
    steps.upload = [](QString, double) -> QCoro::Task<Result<QUrl>> { co_return Failure {u"Загрузка недоступна"_s}; };
    steps.openLink = [](const QUrl& url) { Opener::open(url); };
    steps.editorWindow = [] { return nullptr; };
    steps.addToEditor = [](const QString&) {};
    steps.editorMayReplace = [] { return true; };
    steps.openInEditor = [](const QStringList&, const QString&) {};
    steps.showCard = [](const QString&, double) {};
    steps.signedIn = [] { return false; };
    steps.openSettings = [](std::function<void()>) {};
    return steps;
}

// ---- A stream that died, a sound source that failed

void RecordingRoute::recordingDied(int parts)
{
    // The recording is over from this moment: its bar and frame go now, and nothing begins
    // while the recorder closes what was recorded, which may take a while.
    m_state->live = false;
    m_state->busy = true;
    m_state->finishing = true;
    recordingUI(false);
    keepFinishingNotice(parts > 1);
}

void RecordingRoute::recordingInterrupted(const InterruptedRecording& ended)
{
    m_state->live = false;
    recordingUI(false);
    // The destination is the dead recording's; a new one must not inherit it.
    const bool toEditor = m_state->toEditor;
    m_state->toEditor = false;
    if (!ended.file) {
        finishingNoticeEnds();
        m_state->finishing = false;
        m_state->busy = false;
        if (toEditor)
            bringEditorBack();
        if (!AfterRecording::isQuietEnd(ended.reason))
            Alert(u"Запись прервалась"_s,
                AfterRecording::interruptedNotice(ended.reason, std::nullopt, ended.partsKept, RecSettings::folder()),
                {u"OK"_s})
                .run();
        return;
    }
    // Held until the actions ran, so no recording starts over the one being finished.
    m_state->busy = true;
    m_state->finishing = true;
    finishDead(this, ended, toEditor);
}

QCoro::Task<> RecordingRoute::finishDead(QPointer<RecordingRoute> self, InterruptedRecording ended, bool toEditor)
{
    const QString file = *ended.file;
    // Nothing more is written on a full disk: the zoom pass would only fail beside the alert.
    const std::optional<CursorLog> log = AfterRecording::isFullDisk(ended.reason) ? std::nullopt : ended.log;
    QCoro::Task<> finishing = zoomAndFinish(self, file, log, ended.seconds, toEditor);
    co_await finishing;
    if (!self)
        co_return;
    self->m_state->finishing = false;
    self->m_state->busy = false;
    self->tellLeftOut(ended.leftOut);
    // What was kept has been handed on; the alert says it is cut short, and why.
    if (!AfterRecording::isQuietEnd(ended.reason))
        Alert(u"Запись прервалась"_s,
            AfterRecording::interruptedNotice(ended.reason, file, ended.partsKept, QFileInfo(file).absolutePath()),
            {u"OK"_s})
            .run();
}

void RecordingRoute::soundSourceFailed(bool microphone, const QString& reason)
{
    if (!RouteCommand::hasRecording(state()) || m_state->failedSources.contains(microphone))
        return;
    m_state->failedSources.emplace(microphone, reason);
    // Both sources of one sound server go within moments of each other: a short wait lets one
    // notice name them both, rather than a second one covering the first at once.
    if (m_state->soundNotice)
        return;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(soundGatherMs);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        m_state->soundNotice = nullptr;
        timer->deleteLater();
        tellFailedSources();
    });
    timer->start();
    m_state->soundNotice = timer;
}

void RecordingRoute::tellFailedSources()
{
    if (m_state->failedSources.empty())
        return;
    // Every source that failed during this recording, a notice shown earlier included: the
    // newest notice is the one the user reads.
    m_steps->toast(AfterRecording::failedSourcesNotice(m_state->failedSources));
}

void RecordingRoute::tellLeftOut(const QStringList& parts)
{
    if (parts.isEmpty())
        return;
    const QString text = AfterRecording::leftOutNotice(parts);
    if (!Toast::current()) {
        m_steps->toast(text);
        return;
    }
    // A notice of the actions is on screen ("Запись сохранена в папку …"): this one comes
    // when it has had its time.
    const QPointer<RecordingRoute> self(this);
    QTimer::singleShot(Toast::lifetimeMs, this, [self, text] {
        if (self)
            self->m_steps->toast(text);
    });
}

// ---- Zoom and the after-recording actions

QCoro::Task<> RecordingRoute::zoomAndFinish(
    QPointer<RecordingRoute> self, QString file, std::optional<CursorLog> log, double duration, bool toEditor)
{
    if (!self)
        co_return;
    // The zoom pass, the card and the rest take the file's own length, not the time the
    // recording ran: each pause adds a little to the file.
    if (self->m_steps->length) {
        QCoro::Task<std::optional<double>> measuring = self->m_steps->length(file);
        if (const std::optional<double> length = co_await measuring)
            duration = *length;
        if (!self)
            co_return;
    }
    const std::optional<Lesson>& lesson = self->m_state->lesson;
    const bool lessonPart
        = AfterRecording::isLessonPart(file, lesson ? std::optional<QString>(lesson->folder) : std::nullopt);
    switch (AfterRecording::zoom(log.has_value(), lessonPart, duration)) {
    case AfterRecording::Zoom::skip:
        break;
    case AfterRecording::Zoom::apply: {
        self->m_steps->toast(u"Добавляю автозум…"_s);
        QCoro::Task<Result<bool, MediaError>> zooming = self->m_steps->zoom(file, *log, duration);
        const Result<bool, MediaError> zoomed = co_await zooming;
        if (!self)
            co_return;
        if (!zoomed.ok()) {
            self->m_steps->toast(u"Автозум не получился, запись сохранена без него"_s);
        } else if (zoomed.value() && self->m_steps->length) {
            QCoro::Task<std::optional<double>> remeasuring = self->m_steps->length(file);
            if (const std::optional<double> length = co_await remeasuring)
                duration = *length;
            if (!self)
                co_return;
        }
        break;
    }
    case AfterRecording::Zoom::tooLong:
        self->m_steps->toast(u"Запись длиннее 10 минут — сохранена без автозума, чтобы не нагружать компьютер"_s);
        break;
    }
    self->finishRecording(file, duration, toEditor);
}

void RecordingRoute::finishRecording(const QString& file, double duration, bool toEditor)
{
    // From here the file's own step shows itself: the notice of the finishing ends.
    finishingNoticeEnds();
    const std::optional<QString> lessonFolder
        = m_state->lesson ? std::optional<QString>(m_state->lesson->folder) : std::nullopt;
    AfterRecording::Situation situation;
    situation.lessonPart = AfterRecording::isLessonPart(file, lessonFolder);
    situation.toEditor = toEditor;
    situation.hasLastTarget = m_state->lastTarget.has_value();
    situation.signedIn = m_steps->signedIn();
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
        const QPointer<RecordingRoute> self(this);
        QTimer::singleShot(reopenDelayMs, this, [self] {
            // Never a panel for a window closed or a screen unplugged meanwhile.
            if (self && self->m_state->lastTarget && RouteCommand::mayBegin(self->state())
                && self->isThere(*self->m_state->lastTarget))
                self->openRecordPanel(*self->m_state->lastTarget);
        });
    }
    switch (plan.end) {
    case AfterRecording::End::lessonPart:
        break;
    case AfterRecording::End::editor:
        m_steps->addToEditor(file);
        break;
    case AfterRecording::End::card:
        // The card uploads by itself when that is asked for and the user is signed in.
        m_steps->showCard(file, duration);
        break;
    case AfterRecording::End::upload:
        m_steps->toast(u"Загружаю запись…"_s);
        uploadRecording(this, file, duration);
        break;
    case AfterRecording::End::folderToast:
        m_steps->toast(AfterRecording::folderNotice(file));
        break;
    }
}

QCoro::Task<> RecordingRoute::uploadRecording(QPointer<RecordingRoute> self, QString file, double duration)
{
    QCoro::Task<Result<QUrl>> uploading = self->m_steps->upload(file, duration);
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
    self->m_steps->toast(u"Ссылка на запись скопирована"_s);
    // Only a web page goes to the browser; another scheme could start some other program.
    if (self->m_defaults.boolValue(PrefKey::afterRecOpen) && AfterRecording::isWebLink(link))
        self->m_steps->openLink(link);
}
