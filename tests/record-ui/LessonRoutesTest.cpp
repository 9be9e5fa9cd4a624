// The lesson routes of the delegate: the dialog, filing parts, retaking, assembling, ending,
// the submenu and the guards of every route. The recorder and the voice recorder are stand-ins
// whose state the tests set; folders, files, the trash and the editor are real.
#include "app/shell/AppDelegate.h"

#include "app/controls/Alert.h"
#include "app/controls/HudIcon.h"
#include "app/controls/PillButton.h"
#include "app/controls/Toast.h"
#include "app/shell/RecorderFakes.h"
#include "editor/EditorTestKit.h"
#include "record-ui/BarPanel.h"
#include "record-ui/Lesson.h"
#include "record-ui/LessonBar.h"
#include "record-ui/RecordHUD.h"
#include "record-ui/RecordingState.h"
#include "support/AlertAnswers.h"
#include "support/EventWait.h"
#include "support/FileTools.h"
#include "support/ToastText.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A folder's modification time; QFile cannot open a folder to set it.
bool setFolderTime(const QString& folder, const QDateTime& at)
{
    const timespec time {at.toSecsSinceEpoch(), 0};
    const timespec times[2] = {time, time};
    return utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0) == 0;
}

class LessonRoutes : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(Lesson::root()).removeRecursively();
        AppParts parts;
        parts.recorder.reset(recorder = new FakeRecorder);
        parts.voice.reset(voice = new FakeVoice);
        parts.videoEditor = std::move(kit.editor);
        delegate = std::make_unique<AppDelegate>(std::move(parts));
        delegate->menuItem(AppDelegate::MenuItem::lessons)->setMenu(&submenu);
    }
    void TearDown() override
    {
        delegate->recordHud().close();
        delegate.reset();
        if (QWidget* toast = Toast::current())
            toast->close();
        QDir(Lesson::root()).removeRecursively();
    }

    RecordingState& state() { return delegate->recordingState(); }
    LessonBar& bar() { return delegate->lessonBarView(); }

    // An open lesson of `parts` parts, each a file in its folder.
    Lesson& openLesson(const QString& name, int parts)
    {
        auto made = Lesson::create(name);
        EXPECT_TRUE(made.ok());
        Lesson lesson = made.value();
        for (int n = 0; n < parts; ++n) {
            const QString file = lesson.nextFile();
            writeFile(file, "part");
            lesson.parts.append({file, 10});
        }
        state().lesson = lesson;
        bar().show(lesson);
        return *state().lesson;
    }

    QString shownToast() const { return Toast::current() ? shownToastText() : QString(); }

    EditorKit kit;
    QMenu submenu;
    FakeRecorder* recorder = nullptr;
    FakeVoice* voice = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

TEST_F(LessonRoutes, StartingAsksForANameAndOpensAnEmptyLesson)
{
    QString prefilled;
    AlertAnswers answers([&](Alert& alert) {
        auto* field = qobject_cast<QLineEdit*>(alert.accessory());
        ASSERT_NE(field, nullptr);
        prefilled = field->text();
        EXPECT_EQ(field->placeholderText(), "Название урока");
        field->setText("  Алгебра: урок 1 ");
    });
    answers.answers = {"Начать"};
    delegate->startLesson();

    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].startsWith("Записать урок | Все части лягут в отдельную папку"));
    EXPECT_TRUE(answers.shown[0].endsWith(" | Начать,Отмена"));
    EXPECT_EQ(prefilled, Lesson::defaultName());
    ASSERT_TRUE(state().lesson.has_value());
    EXPECT_EQ(state().lesson->name, "Алгебра- урок 1");
    EXPECT_TRUE(QFileInfo(Lesson::root() + "/Алгебра- урок 1").isDir());
    ASSERT_NE(bar().panel(), nullptr);
    EXPECT_TRUE(bar().panel()->isVisible());
    EXPECT_EQ(bar().titleLabel()->text(), "Урок «Алгебра- урок 1»");
    EXPECT_EQ(bar().infoLabel()->text(), "Частей пока нет — нажмите «Записать» на панели записи");
    EXPECT_FALSE(bar().retakeButton()->isVisible());
    EXPECT_FALSE(bar().assembleButton()->isVisible());
    EXPECT_TRUE(bar().closeIcon()->isVisible());

    // Asked again while the lesson is open: its bar again, no second dialog, no second folder.
    delegate->startLesson();
    EXPECT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(QDir(Lesson::root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(LessonRoutes, ABlankNameTakesTheDefaultAndCancelMakesNothing)
{
    {
        AlertAnswers answers([](Alert& alert) { qobject_cast<QLineEdit*>(alert.accessory())->setText(" \n "); });
        answers.answers = {"Отмена"};
        delegate->startLesson();
        EXPECT_FALSE(state().lesson.has_value());
        EXPECT_FALSE(QFileInfo::exists(Lesson::root() + "/" + Lesson::defaultName()));
    }
    AlertAnswers answers([](Alert& alert) { qobject_cast<QLineEdit*>(alert.accessory())->setText(" \n "); });
    answers.answers = {"Начать"};
    delegate->startLesson();
    ASSERT_TRUE(state().lesson.has_value());
    EXPECT_EQ(state().lesson->name, Lesson::defaultName());
}

TEST_F(LessonRoutes, AFolderThatCannotBeMadeIsShownAndNoLessonOpens)
{
    QDir().mkpath(QFileInfo(Lesson::root()).absolutePath());
    writeFile(Lesson::root(), "a file in the way");
    AlertAnswers answers;
    answers.answers = {"Начать", "OK"};
    delegate->startLesson();
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_TRUE(answers.shown[1].startsWith("Папка урока не создалась | "));
    EXPECT_FALSE(state().lesson.has_value());
    EXPECT_EQ(bar().panel(), nullptr);
    QFile::remove(Lesson::root());
}

TEST_F(LessonRoutes, EveryRouteWaitsWhileSomethingRecords)
{
    enum class Busy { stream, paused, flag };
    struct Route {
        const char* name;
        std::function<void(AppDelegate&)> run;
        bool testsFlag;
    };
    const Route routes[] = {
        {"retake", [](AppDelegate& d) { d.retakeLessonPart(); }, true},
        {"assemble", [](AppDelegate& d) { d.assembleLesson(); }, true},
        {"end", [](AppDelegate& d) { d.endLesson(); }, true},
        {"start", [](AppDelegate& d) { d.startLesson(); }, false},
    };
    for (const Busy busy : {Busy::stream, Busy::paused, Busy::flag}) {
        for (const Route& route : routes) {
            Lesson& lesson = openLesson(QStringLiteral("Урок %1").arg(route.name), 2);
            const QString folder = lesson.folder;
            recorder->stream = busy == Busy::stream;
            recorder->paused = busy == Busy::paused;
            state().busy = busy == Busy::flag;
            AlertAnswers answers;
            route.run(*delegate);
            const bool mayRun = busy == Busy::flag && !route.testsFlag;
            if (!mayRun) {
                EXPECT_TRUE(answers.shown.isEmpty()) << route.name;
                ASSERT_TRUE(state().lesson.has_value()) << route.name << int(busy);
                EXPECT_EQ(state().lesson->parts.size(), 2) << route.name << int(busy);
                EXPECT_TRUE(QFileInfo::exists(folder + "/02.mp4")) << route.name;
            }
            recorder->stream = recorder->paused = false;
            state().busy = false;
            state().lesson.reset();
            bar().hide();
        }
    }
    EXPECT_TRUE(kit.loads.isEmpty());
}

TEST_F(LessonRoutes, AFinishedPartIsFiledAndThePanelComesBackForTheNext)
{
    Lesson& lesson = openLesson("Физика", 0);
    const RecordTarget target = RecordTarget::area(QRectF(100, 100, 320, 200));
    state().lastTarget = target;
    state().toEditor = true;
    const QString file = lesson.nextFile();
    writeFile(file, "part");
    delegate->finishLessonPart(file, 42.2);

    ASSERT_TRUE(state().lesson.has_value());
    EXPECT_EQ(state().lesson->parts.size(), 1);
    EXPECT_FALSE(state().toEditor);
    EXPECT_EQ(shownToast(), "Часть 1 записана");
    EXPECT_EQ(bar().infoLabel()->text(), "1 часть · 0:42");
    EXPECT_TRUE(bar().retakeButton()->isVisible());
    EXPECT_TRUE(bar().assembleButton()->isVisible());
    EXPECT_EQ(delegate->recordHud().panel(), nullptr);
    ASSERT_TRUE(waitForEvents([&] { return delegate->recordHud().panel() != nullptr; }, 3000));
    ASSERT_TRUE(delegate->recordHud().target().has_value());
    EXPECT_EQ(delegate->recordHud().target()->rect, target.rect);
}

TEST_F(LessonRoutes, ThePanelStaysDownWhenTheLessonChangedOrSomethingRecordsMeanwhile)
{
    for (int variant = 0; variant < 2; ++variant) {
        Lesson& lesson = openLesson(QStringLiteral("Вариант %1").arg(variant), 0);
        state().lastTarget = RecordTarget::area(QRectF(100, 100, 320, 200));
        delegate->finishLessonPart(lesson.nextFile(), 5);
        if (variant == 0)
            state().lesson->serial += 1000; // another lesson opened meanwhile
        else
            recorder->stream = true;
        QTest::qWait(700);
        EXPECT_EQ(delegate->recordHud().panel(), nullptr) << variant;
        recorder->stream = false;
    }
}

TEST_F(LessonRoutes, RetakeMovesTheLastPartToTheTrashAndOpensThePanelAgain)
{
    Lesson& lesson = openLesson("Химия", 2);
    const QString second = lesson.parts[1].file;
    state().lastTarget = RecordTarget::area(QRectF(50, 50, 300, 300));
    AlertAnswers answers;
    delegate->retakeLessonPart();

    EXPECT_TRUE(answers.shown.isEmpty());
    EXPECT_EQ(shownToast(), "Часть 2 в корзине — запишите её заново");
    ASSERT_TRUE(state().lesson.has_value());
    EXPECT_EQ(state().lesson->parts.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(second));
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    EXPECT_TRUE(QFileInfo::exists(trash + "/02.mp4"));
    EXPECT_EQ(QFileInfo(state().lesson->nextFile()).fileName(), "02.mp4");
    EXPECT_EQ(bar().infoLabel()->text(), "1 часть · 0:10");
    EXPECT_NE(delegate->recordHud().panel(), nullptr);
}

TEST_F(LessonRoutes, AssemblingClosesTheLessonAndOpensItsPartsInOrder)
{
    Lesson& lesson = openLesson("Сборка", 2);
    const QStringList files = lesson.partFiles();
    delegate->assembleLesson();

    EXPECT_FALSE(state().lesson.has_value());
    EXPECT_EQ(bar().panel(), nullptr);
    ASSERT_EQ(kit.loads.size(), 1);
    EXPECT_EQ(kit.loads[0].path, files[0]);
    kit.finishNext();
    ASSERT_EQ(kit.loads.size(), 1);
    EXPECT_EQ(kit.loads[0].path, files[1]);
    kit.finishNext();
    EXPECT_TRUE(QFileInfo::exists(files[0]) && QFileInfo::exists(files[1]));
}

TEST_F(LessonRoutes, EndingKeepsALessonWithPartsAndRemovesOnlyAnEmptyFolder)
{
    struct Case {
        int parts;
        const char* extra;
        const char* toast;
        bool folderStays;
    };
    const Case cases[] = {
        {2, nullptr, "Урок сохранён: 2 части", true},
        {0, nullptr, "Урок отменён", false},
        {0, ".notes", "Урок отменён", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        Lesson& lesson = openLesson(QStringLiteral("Конец %1").arg(++n), c.parts);
        const QString folder = lesson.folder;
        if (c.extra)
            writeFile(folder + "/" + c.extra, "x");
        delegate->endLesson();
        EXPECT_FALSE(state().lesson.has_value());
        EXPECT_EQ(bar().panel(), nullptr);
        EXPECT_EQ(shownToast(), QString::fromUtf8(c.toast));
        EXPECT_EQ(QFileInfo(folder).isDir(), c.folderStays) << n;
    }
}

TEST_F(LessonRoutes, TheSubmenuListsTheTenNewestLessonsWithOnlyTheOpenOneMarked)
{
    delegate->fillLessons();
    ASSERT_EQ(submenu.actions().size(), 1);
    EXPECT_EQ(submenu.actions()[0]->text(), "Открыть папку уроков");

    const QDateTime base = QDateTime::currentDateTime().addDays(-20);
    for (int n = 1; n <= 12; ++n) {
        const QString folder = Lesson::root() + QStringLiteral("/Урок %1").arg(n);
        for (int part = 1; part <= n % 3 + 1; ++part)
            writeFile(folder + QString::asprintf("/%02d.mp4", part), "x");
        ASSERT_TRUE(setFolderTime(folder, base.addDays(n)));
    }
    Lesson open;
    open.folder = Lesson::root() + "/Урок 11/";
    open.name = "Урок 11";
    state().lesson = open;
    delegate->fillLessons();

    const QList<QAction*> items = submenu.actions();
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items[0]->text(), "Урок 12 — 1 часть");
    EXPECT_EQ(items[1]->text(), "Урок 11 — 3 части");
    EXPECT_EQ(items[9]->text(), "Урок 3 — 1 часть");
    // Only the open lesson is marked: any other checkable item would show an empty box.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(items[i]->isCheckable(), i == 1) << i;
        EXPECT_EQ(items[i]->isChecked(), i == 1) << i;
    }
    EXPECT_FALSE(items[11]->isCheckable());
    EXPECT_TRUE(items[10]->isSeparator());
    EXPECT_EQ(items[11]->text(), "Открыть папку уроков");

    state().lesson.reset();
    delegate->fillLessons();
    for (QAction* item : submenu.actions())
        EXPECT_FALSE(item->isCheckable()) << item->text().toStdString() << ": no lesson is open";
}

TEST_F(LessonRoutes, ChoosingTheOpenLessonKeepsItAndAnotherReplacesIt)
{
    Lesson& first = openLesson("Первый", 1);
    const std::uint64_t serial = first.serial;
    delegate->resumeLesson(first.folder + "/");
    EXPECT_EQ(state().lesson->serial, serial);

    auto other = Lesson::create("Второй");
    ASSERT_TRUE(other.ok());
    writeFile(other.value().folder + "/01.mp4", "x");
    writeFile(other.value().folder + "/02.mp4", "x");
    delegate->resumeLesson(other.value().folder);
    ASSERT_TRUE(waitForEvents([&] { return state().lesson && state().lesson->name == "Второй"; }));
    EXPECT_EQ(state().lesson->parts.size(), 2);
    EXPECT_EQ(bar().titleLabel()->text(), "Урок «Второй»");
    EXPECT_EQ(bar().infoLabel()->text(), "2 части · 0:00");
}

TEST_F(LessonRoutes, TheVoiceCommandStopsANoteOrWaitsForTheScreenRecording)
{
    int started = 0;
    int stopped = 0;
    voice->onStart = [&] { ++started; };
    voice->onStop = [&] { ++stopped; };

    voice->capture = true;
    delegate->recordVoice();
    EXPECT_EQ(stopped, 1);
    voice->capture = false;

    for (int busy = 0; busy < 3; ++busy) {
        recorder->stream = busy == 0;
        recorder->paused = busy == 1;
        state().busy = busy == 2;
        delegate->recordVoice();
        EXPECT_EQ(shownToast(), "Сначала остановите запись экрана") << busy;
        Toast::current()->close();
    }
    recorder->stream = recorder->paused = state().busy = false;
    EXPECT_EQ(started, 0);
    delegate->recordVoice();
    EXPECT_EQ(started, 1);
}
