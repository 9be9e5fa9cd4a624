// The lesson routes (a lesson's dialog, its bar, filing each part, retaking, assembling and
// ending it, the lessons submenu) and the voice-note command. Every one asks the route's state
// first: a lesson only moves while no recording is counted down, started, recorded or finished.
#include "record-ui/RecordingRoute.h"

#include "app/controls/Alert.h"
#include "app/controls/OpenFolder.h"
#include "app/controls/Opener.h"
#include "app/controls/Toast.h"
#include "record-ui/Lesson.h"
#include "record-ui/LessonBar.h"
#include "record-ui/RecordFrame.h"
#include "record-ui/RecordHUD.h"
#include "record-ui/RecordSteps.h"
#include "record-ui/RecordingState.h"
#include "record-ui/VoiceRecorder.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {

// Compares the absolute, cleaned paths as text, so "/a/b/../c" equals "/a/c". Symbolic links are
// not resolved: a folder reached through a link counts as a different one.
bool sameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

} // namespace

// Offers the next part's target. An area that is still there gets its panel back at once. A window
// as last target, or none at all, leads to recordArea() instead, whereas finishLessonPart reopens
// the panel for any kind of target that is still there.
void RecordingRoute::showLessonHud()
{
    closeRecordPanel();
    const auto& target = m_state->lastTarget;
    if (target && target->kind == RecordTarget::Kind::area && isThere(*target))
        openRecordPanel(*target);
    else if (target && target->kind == RecordTarget::Kind::area)
        selectRecordArea(); // its screen is gone
    else
        recordArea();
}

// Ends the lesson on screen and in memory only; its folder and files are not touched here. The
// reset destroys the Lesson, so a caller that still needs its name, folder or parts copies them
// first.
void RecordingRoute::closeLesson()
{
    m_state->lesson.reset();
    m_lessonBar->hide();
    closeRecordPanel();
    m_frame->hide();
    m_frame->undim();
}

void RecordingRoute::startLesson()
{
    if (!beginAllowed() || !hasAccess())
        return;
    // One lesson is open at a time: asking for a new one brings the open one back instead of
    // replacing it.
    if (m_state->lesson) {
        m_lessonBar->show(*m_state->lesson);
        showLessonHud();
        return;
    }
    Alert alert(QStringLiteral("Записать урок"),
        QStringLiteral("Все части лягут в отдельную папку по порядку: 01, 02, 03… Неудачную последнюю можно "
                       "переснять, а в конце — открыть всё подряд в редакторе."),
        {QStringLiteral("Начать"), QStringLiteral("Отмена")});
    auto* field = new QLineEdit(Lesson::defaultName());
    field->setPlaceholderText(QStringLiteral("Название урока"));
    field->setFixedSize(300, 24);
    alert.setAccessory(field);
    // run() returns the index of the pressed button, so 0 is "Начать". Any other result leaves
    // before a folder is created.
    if (alert.run() != 0)
        return;
    // A name of spaces only trims to empty and falls back to the default name.
    QString name = field->text().trimmed();
    if (name.isEmpty())
        name = Lesson::defaultName();
    auto created = Lesson::create(name);
    if (!created.ok()) {
        Alert failed(QStringLiteral("Папка урока не создалась"), created.error().message, {QStringLiteral("OK")});
        failed.run();
        return;
    }
    // Stored only after the folder was created, so a failure leaves no lesson open. It must be in
    // the state before the bar is shown from it.
    m_state->lesson = std::move(created).value();
    m_lessonBar->show(*m_state->lesson);
    showLessonHud();
}

// Reopens a lesson from its folder. Reading the folder is asynchronous, and a different lesson
// that is open stays so until the reading is done.
void RecordingRoute::resumeLesson(const QString& folder)
{
    if (folder.isEmpty() || !beginAllowed() || !hasAccess())
        return;
    if (m_state->lesson && sameFolder(m_state->lesson->folder, folder)) {
        m_lessonBar->show(*m_state->lesson);
        showLessonHud();
        return;
    }
    // The pointer and folder are parameters, not captures: a coroutine copies its parameters into
    // its own frame, while captures would die with this temporary lambda at the first suspension.
    [](QPointer<RecordingRoute> self, QString folder) -> QCoro::Task<> {
        Lesson lesson = co_await Lesson::resume(folder);
        if (!self)
            co_return;
        if (self->m_state->lesson)
            self->closeLesson();
        self->m_state->lesson = std::move(lesson);
        self->m_lessonBar->show(*self->m_state->lesson);
        self->showLessonHud();
    }(this, folder);
}

// Reached from finishRecording when the plan ends in a lesson part. It files the part, then offers
// the same target again after a short delay.
void RecordingRoute::finishLessonPart(const QString& file, double durationSec)
{
    if (!m_state->lesson)
        return;
    m_state->toEditor = false;
    Lesson& lesson = *m_state->lesson;
    lesson.parts.append({file, durationSec});
    m_lessonBar->show(lesson);
    // Counted after the append: with two parts already filed, this says "Часть 3".
    Toast::show(QStringLiteral("Часть %1 записана").arg(lesson.parts.size()));
    const auto target = m_state->lastTarget;
    if (!target)
        return;
    const QPointer<RecordingRoute> self(this);
    // The lesson may be closed or replaced before the timer fires. The serial is copied because
    // the reference may be dangling by then, and it tells this lesson from a later one.
    const std::uint64_t serial = lesson.serial;
    // The same delay as reopenDelayMs in RecordingRouteFinish.cpp, written separately here.
    QTimer::singleShot(400, this, [self, serial, target] {
        if (!self || !self->m_state->lesson || self->m_state->lesson->serial != serial)
            return;
        // Another recording may have begun during the delay, or the target's window or screen may
        // be gone.
        if (!RouteCommand::mayBegin(self->state()) || !self->isThere(*target))
            return;
        self->openRecordPanel(*target);
    });
}

void RecordingRoute::retakeLessonPart()
{
    if (!m_state->lesson || m_state->lesson->parts.isEmpty() || !beginAllowed())
        return;
    Lesson& lesson = *m_state->lesson;
    // Taken before dropLast, so the notice names the part that was dropped: with four parts it is
    // 4.
    const int number = int(lesson.parts.size());
    // The callback puts the question about deleting for good when there is no trash; only the
    // first button, index 0, agrees.
    const auto dropped = lesson.dropLast([](int part) {
        Alert ask(QStringLiteral("Корзина недоступна. Удалить часть %1 насовсем?").arg(part),
            QStringLiteral("Файл части нельзя будет вернуть."), {QStringLiteral("Удалить"), QStringLiteral("Отмена")});
        return ask.run() == 0;
    });
    // The alert ran an event loop: the lesson may have closed meanwhile.
    if (!m_state->lesson)
        return;
    if (dropped == Lesson::Dropped::kept)
        return;
    m_lessonBar->show(*m_state->lesson);
    Toast::show(dropped == Lesson::Dropped::deleted
            ? QStringLiteral("Часть %1 удалена — запишите её заново").arg(number)
            : QStringLiteral("Часть %1 в корзине — запишите её заново").arg(number));
    closeRecordPanel();
    const auto& target = m_state->lastTarget;
    if (!target) {
        recordArea();
        return;
    }
    if (isThere(*target)) {
        openRecordPanel(*target);
        return;
    }
    // The part's window was closed, or its screen unplugged: it is chosen anew.
    chooseAgain(*target);
}

void RecordingRoute::assembleLesson()
{
    if (!m_state->lesson || !RouteCommand::screenQuiet(state()) || m_state->lesson->parts.isEmpty())
        return;
    // The editor's question about unsaved edits comes first: "Отмена" leaves the lesson open.
    if (!m_steps->editorMayReplace())
        return;
    // The editor's question may have let other events run, so the lesson is looked up again.
    if (!m_state->lesson)
        return;
    // Both are copied out before closeLesson() destroys the lesson.
    const QStringList files = m_state->lesson->partFiles();
    const QString title = m_state->lesson->name;
    closeLesson();
    m_steps->openInEditor(files, title);
}

void RecordingRoute::endLesson()
{
    if (!m_state->lesson || !RouteCommand::screenQuiet(state()))
        return;
    // A full copy, because the parts and folder are still needed after closeLesson().
    const Lesson lesson = *m_state->lesson;
    closeLesson();
    if (!lesson.parts.isEmpty()) {
        const QString saved = QStringLiteral("Урок сохранён: ") + LessonBar::parts(lesson.parts.size());
        Toast::show(saved);
        // Should the folder not show, the notice that says so keeps the news.
        Opener::reveal({lesson.folder}, saved + QStringLiteral(". "));
        return;
    }
    // Only a folder with nothing at all in it (hidden files count) is removed.
    QDir folder(lesson.folder);
    // QDir::System also lists entries such as sockets and broken links, which would otherwise go
    // unseen. rmdir refuses a folder that is not empty, so a file arriving after this check is
    // kept.
    if (folder.exists()
        && folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        folder.rmdir(lesson.folder);
    Toast::show(QStringLiteral("Урок отменён"));
}

// Rebuilds the submenu from nothing; clear() also deletes the old actions the menu owns, and their
// connections go with them.
void RecordingRoute::fillLessons(QMenu* submenu)
{
    if (!submenu)
        return;
    submenu->clear();
    const QPointer<RecordingRoute> self(this);
    bool added = false;
    for (const QString& folder : Lesson::recent(10)) {
        // Counted from the folder on disk, so lessons that are not open show their number of parts
        // too.
        const qsizetype count = Lesson::numberedParts(folder).size();
        QAction* item
            = submenu->addAction(QFileInfo(folder).fileName() + QStringLiteral(" — ") + LessonBar::parts(count));
        item->setData(folder);
        // Only the open lesson carries a mark: a checkable item shows an empty box when off.
        if (m_state->lesson && sameFolder(m_state->lesson->folder, folder)) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        connect(item, &QAction::triggered, this, [self, folder] {
            if (self)
                self->resumeLesson(folder);
        });
        added = true;
    }
    if (added)
        submenu->addSeparator();
    QAction* open = submenu->addAction(QStringLiteral("Открыть папку уроков"));
    connect(open, &QAction::triggered, this, [self] {
        if (self)
            self->openLessonsFolder();
    });
}

void RecordingRoute::openLessonsFolder()
{
    const QString root = Lesson::root();
    // mkpath also creates missing parents and succeeds if the folder exists, so this works before
    // the first lesson was made.
    QDir().mkpath(root);
    OpenFolder::show(root);
}

// One command both starts and stops a voice note, depending on the route's state. With no default
// case, a compiler that checks enum switches can point out a new Reply value not handled here.
void RecordingRoute::recordVoice()
{
    switch (RouteCommand::voiceCommand(state())) {
    case RouteCommand::Reply::stop:
        m_voice->stop();
        return;
    case RouteCommand::Reply::screenFirst:
        Toast::show(QStringLiteral("Сначала остановите запись экрана"));
        return;
    case RouteCommand::Reply::open:
        closeRecordPanel();
        m_voice->start();
        return;
    case RouteCommand::Reply::ignore:
    case RouteCommand::Reply::voiceFirst:
        return;
    }
}
