// The recording route while a recording runs: the tray's pill and clock, pause and resume,
// stop, restart, discard, and recording one more piece for the editor's project. `busy`
// serialises the steps: a command that finds it set does nothing, and every way out of a
// step clears it.
#include "record-ui/RecordingRoute.h"

#include "app/base/RecordResultWindow.h"
#include "app/controls/Alert.h"
#include "app/controls/Toast.h"
#include "app/look/Brand.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/Countdown.h"
#include "platform/StatusItem.h"
#include "record-ui/AfterRecording.h"
#include "record-ui/LessonBar.h"
#include "record-ui/RecordControls.h"
#include "record-ui/RecordFrame.h"
#include "record-ui/RecordHUD.h"
#include "record-ui/RecordSteps.h"
#include "record-ui/RecordingState.h"
#include "record-ui/TrayPill.h"
#include "recording/KeyOverlay.h"
#include "recording/Recorder.h"

#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <qcorotask.h>

using namespace Qt::StringLiterals;

// ---- The recording interface

void RecordingRoute::recordingUI(bool entering)
{
    delete m_state->clock.data();
    QObject::disconnect(m_state->trayClick);
    if (entering) {
        // The lesson bar stays out of the way, and out of the picture, while a part records.
        m_lessonBar->hide();
        if (m_tray) {
            m_tray->setVisible(true);
            // Without a menu a click reaches the item itself.
            m_tray->setMenu(nullptr);
            m_state->trayClick = connect(m_tray, &StatusItem::clicked, this, &RecordingRoute::stopRecording);
        }
        refreshRecordingClock();
        auto* clock = new QTimer(this);
        clock->setInterval(1000);
        connect(clock, &QTimer::timeout, this, &RecordingRoute::refreshRecordingClock);
        clock->start();
        m_state->clock = clock;
        return;
    }
    if (m_state->lesson)
        m_lessonBar->show(*m_state->lesson);
    // Bar, key overlay and frame come down whether or not there is a tray.
    m_controls->hide();
    m_keyOverlay->stop();
    hideRecordFrame();
    if (m_tray) {
        m_tray->setVisible(m_defaults.boolValue(PrefKey::appMenuIcon));
        m_tray->setIcon(Brand::statusIcon(StatusItem::iconInk()));
        m_tray->setToolTip(u"Quobix"_s);
        m_tray->setMenu(m_menu.data());
    }
}

void RecordingRoute::refreshRecordingClock()
{
    const QString time = RecordResultWindow::clock(m_recorder->elapsed());
    if (m_tray) {
        const bool showsTime = m_defaults.boolValue(PrefKey::recMenuTime);
        m_tray->setIcon(TrayPill::icon(showsTime ? std::optional<QString>(time) : std::nullopt));
        m_tray->setToolTip(TrayPill::toolTip(time));
    }
    m_controls->update(time, m_recorder->isPaused());
}

// ---- Pause and resume

void RecordingRoute::togglePause()
{
    if (!RouteCommand::hasRecording(state()) || m_state->busy)
        return;
    m_state->busy = true;
    [](QPointer<RecordingRoute> self) -> QCoro::Task<> {
        if (self->m_recorder->isPaused()) {
            QCoro::Task<Result<bool, RecordError>> resuming = self->m_recorder->resume();
            const Result<bool, RecordError> resumed = co_await resuming;
            if (self && !resumed.ok())
                Alert(u"Запись не продолжилась"_s,
                    resumed.error().description() + u" Нажми «Стоп», уже записанное сохранится."_s, {u"OK"_s})
                    .run();
        } else {
            QCoro::Task<> pausing = self->m_recorder->pause();
            co_await pausing;
        }
        if (!self)
            co_return;
        self->m_keyOverlay->setPaused(self->m_recorder->isPaused());
        self->refreshRecordingClock();
        self->m_state->busy = false;
    }(this);
}

void RecordingRoute::pauseFromControls()
{
    togglePause();
}

// ---- Stop

void RecordingRoute::stopRecording()
{
    if (state() == RouteState::countingDown) {
        // Nothing was recorded; the last target stays for the next time.
        m_state->counting = false;
        m_shared.countdown.stop();
        m_recorder->listen(false);
        hideRecordFrame();
        if (m_state->toEditor) {
            m_state->toEditor = false;
            bringEditorBack();
        }
        return;
    }
    if (!RouteCommand::hasRecording(state()) || m_state->busy)
        return;
    m_state->busy = true;
    m_state->finishing = true;
    m_state->live = false;
    // The destination is this recording's, whatever the panel is asked meanwhile.
    const bool toEditor = m_state->toEditor;
    m_state->toEditor = false;
    stopAndFinish(this, toEditor);
}

QCoro::Task<> RecordingRoute::stopAndFinish(QPointer<RecordingRoute> self, bool toEditor)
{
    // Ending the segments (and merging the microphone) may take a while: the notice comes
    // once that has run for as long as a toast stays.
    self->keepFinishingNotice(false);
    QCoro::Task<Result<StoppedRecording, RecordError>> stopping = self->m_recorder->stop();
    const Result<StoppedRecording, RecordError> stopped = co_await stopping;
    if (!self)
        co_return;
    self->recordingUI(false);
    const auto endWith = [&self](bool toEditor, const QString& title, const QString& text) {
        self->finishingNoticeEnds();
        if (toEditor)
            self->bringEditorBack();
        self->m_state->finishing = false;
        self->m_state->busy = false;
        Alert(title, text, {u"OK"_s}).run();
    };
    if (!stopped.ok()) {
        endWith(toEditor, u"Запись не сохранилась"_s, stopped.error().description());
        co_return;
    }
    const StoppedRecording& recorded = stopped.value();
    if (recorded.parts.size() > 1)
        self->keepFinishingNotice(true);
    QCoro::Task<Result<JoinedRecording>> joining = self->m_steps->join(recorded.parts, recorded.base);
    const Result<JoinedRecording> joined = co_await joining;
    if (!self)
        co_return;
    if (!joined.ok()) {
        // The segments stay where they are; the alert says so.
        endWith(toEditor, u"Запись не собралась в один файл"_s,
            u"Все части лежат в папке записей. "_s + joined.error().message);
        co_return;
    }
    // The log counts the time of every part: it fits no file that lacks one of them.
    const std::optional<CursorLog> log = joined.value().leftOut.isEmpty() ? recorded.zoom : std::nullopt;
    QCoro::Task<> finishing = zoomAndFinish(self, joined.value().file, log, recorded.duration, toEditor);
    co_await finishing;
    if (!self)
        co_return;
    self->m_state->finishing = false;
    self->m_state->busy = false;
    self->tellLeftOut(joined.value().leftOut);
}

void RecordingRoute::keepFinishingNotice(bool now)
{
    if (now)
        m_steps->toast(u"Собираю запись…"_s);
    if (m_state->finishingNotice)
        return;
    auto* timer = new QTimer(this);
    timer->setInterval(Toast::lifetimeMs);
    connect(timer, &QTimer::timeout, this, [this] {
        if (m_state->finishing)
            m_steps->toast(u"Собираю запись…"_s);
    });
    timer->start();
    m_state->finishingNotice = timer;
}

void RecordingRoute::finishingNoticeEnds()
{
    delete m_state->finishingNotice.data();
}

// ---- Restart and discard

bool RecordingRoute::confirmDrop(const QString& title, const QString& button)
{
    const QPointer<RecordingRoute> self(this);
    const int chosen = Alert(title, u"То, что уже записано, удалится."_s, {button, u"Отмена"_s}).run();
    // The recording may have ended while the question was open.
    return chosen == 0 && self && RouteCommand::hasRecording(state()) && !m_state->busy;
}

void RecordingRoute::restartRecording()
{
    if (!RouteCommand::hasRecording(state()) || m_state->busy || !m_state->lastTarget)
        return;
    if (!confirmDrop(u"Начать запись заново?"_s, u"Начать заново"_s))
        return;
    m_state->busy = true;
    m_state->live = false;
    // Target, destination and (for a lesson) the part number stay: the discarded part's file
    // is gone, so the next part file is the same again.
    [](QPointer<RecordingRoute> self, RecordTarget target) -> QCoro::Task<> {
        QCoro::Task<> discarding = self->m_recorder->discard();
        co_await discarding;
        if (!self)
            co_return;
        self->recordingUI(false);
        if (target.kind == RecordTarget::Kind::area) {
            self->m_frame->show(target.rect, std::nullopt, {});
            if (self->m_defaults.boolValue(PrefKey::recDim))
                self->m_frame->dim(target.rect, false);
        }
        self->m_state->busy = false;
        self->startRecording(target);
    }(this, *m_state->lastTarget);
}

void RecordingRoute::discardRecording()
{
    if (!RouteCommand::hasRecording(state()) || m_state->busy)
        return;
    if (!confirmDrop(u"Удалить запись?"_s, u"Удалить"_s))
        return;
    m_state->busy = true;
    m_state->live = false;
    [](QPointer<RecordingRoute> self) -> QCoro::Task<> {
        const QStringList files = self->m_recorder->files();
        QCoro::Task<> discarding = self->m_recorder->discard();
        co_await discarding;
        if (!self)
            co_return;
        self->recordingUI(false);
        if (self->m_state->toEditor) {
            self->m_state->toEditor = false;
            self->bringEditorBack();
        }
        self->m_steps->toast(AfterRecording::discardNotice(files));
        self->m_state->busy = false;
    }(this);
}

// ---- One more piece for the editor

void RecordingRoute::recordMore()
{
    if (!beginAllowed() || !hasAccess())
        return;
    m_state->toProject = true;
    if (QWidget* window = m_steps->editorWindow ? m_steps->editorWindow() : nullptr; window && window->isVisible())
        window->showMinimized();
    closeRecordPanel();
    // A target gone meanwhile (its window closed, its screen unplugged) is chosen anew.
    if (m_state->lastTarget && isThere(*m_state->lastTarget))
        openRecordPanel(*m_state->lastTarget);
    else
        selectRecordArea();
}

// ---- Quit

void RecordingRoute::finishRecordingsBeforeQuit()
{
    if (state() == RouteState::countingDown) {
        m_state->counting = false;
        m_shared.countdown.stop();
    }
    if (!RouteCommand::hasRecording(state()) || m_state->busy)
        return;
    // The segments are finalised and joined so that one playable file is left; the other
    // after-recording actions would need the application that is going away.
    m_state->busy = true;
    m_state->live = false;
    const Result<StoppedRecording, RecordError> stopped = QCoro::waitFor(m_recorder->stop());
    if (stopped.ok() && stopped.value().parts.size() > 1)
        QCoro::waitFor(Recorder::join(stopped.value().parts, stopped.value().base));
    m_state->busy = false;
}
