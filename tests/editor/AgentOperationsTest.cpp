// The operations the AI assistant runs on the open project: what they answer, what they
// refuse, and that they change the project only through the editor's own steps.
#include "EditorTestKit.h"
#include "SpeechStandIn.h"
#include "TaskWait.h"
#include "app/controls/ProgressBar.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "editor/CutTimeline.h"
#include "support/QtPrinters.h"
#include "support/ToastText.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

const QString closedText = "Редактор закрыт: откройте запись через open_recording";
const QString busyText = "Редактор занят: идёт сборка или загрузка ролика";

template <class T>
QString refusalOf(const Result<T, AgentError>& result)
{
    return result.ok() ? QString() : result.error().text;
}

// Peaks at 100 a second, loud but for one quiet span.
std::vector<float> peaksWithQuiet(double seconds, double from, double to)
{
    std::vector<float> values(size_t(seconds * 100 + 0.5), 0.3f);
    for (size_t k = size_t(from * 100 + 0.5); k < size_t(to * 100 + 0.5); ++k)
        values[k] = 0.0f;
    return values;
}

TEST(AgentProject, AClosedEditorSaysOnlyThatItIsClosed)
{
    EditorKit kit;
    const QJsonObject closed = kit.editor->agentProject();
    EXPECT_EQ(closed.keys(), (QStringList {"hint", "open"}));
    EXPECT_EQ(closed["open"], false);
    EXPECT_EQ(closed["hint"].toString(), closedText);
    kit.editor->open(kit.file("a.mp4", 5), VideoEditor::Replace::confirmed);
    EXPECT_EQ(kit.editor->agentProject().keys().size(), 2) << "still loading: no source yet";
}

TEST(AgentProject, DescribesTheClipsInProjectTime)
{
    EditorKit kit;
    kit.openLoaded({4, 6.006});
    VideoEditor& editor = *kit.editor;
    editor.seek(1.5);
    editor.splitAtPlayhead();
    const QJsonObject project = editor.agentProject();
    EXPECT_EQ(project["open"], true);
    EXPECT_DOUBLE_EQ(project["duration"].toDouble(), 10.01);
    EXPECT_DOUBLE_EQ(project["playhead"].toDouble(), 1.5);
    EXPECT_EQ(project["overlays"], 0);
    EXPECT_EQ(project["canUndo"], true);
    EXPECT_EQ(project["canRedo"], false);
    EXPECT_EQ(project["unsaved"], true);
    EXPECT_EQ(project["busy"], false);
    const QJsonArray clips = project["clips"].toArray();
    ASSERT_EQ(clips.size(), 3);
    const QJsonObject last = clips[2].toObject();
    EXPECT_EQ(last["index"], 2);
    EXPECT_DOUBLE_EQ(last["start"].toDouble(), 4);
    EXPECT_DOUBLE_EQ(last["end"].toDouble(), 10.01);
    EXPECT_EQ(last["file"].toString(), editor.sources()[1].url);
    EXPECT_DOUBLE_EQ(last["fileStart"].toDouble(), 0);
    EXPECT_DOUBLE_EQ(last["fileEnd"].toDouble(), 6.01);
    EXPECT_DOUBLE_EQ(clips[1].toObject()["start"].toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(clips[1].toObject()["fileStart"].toDouble(), 1.5);
}

TEST(AgentOpen, RefusesWhatWouldLoseOrMissSomething)
{
    EditorKit kit;
    kit.openLoaded({10});
    VideoEditor& editor = *kit.editor;
    const QString other = kit.file("other.mp4", 3);
    const QString missing = kit.folder.filePath("нет.mp4");

    EXPECT_EQ(refusalOf(*awaitTask(editor.agentOpen(missing, false))), "Нет такого файла: " + missing);
    editor.setBusy(true);
    EXPECT_EQ(refusalOf(*awaitTask(editor.agentOpen(other, true))), busyText);
    editor.setBusy(false);
    editor.seek(4);
    editor.splitAtPlayhead();
    const CutProject edited = editor.project();
    EXPECT_EQ(refusalOf(*awaitTask(editor.agentOpen(other, false))),
        "В редакторе несохранённый монтаж. Спросите человека: сохранить его (export), выбросить (он закроет "
        "редактор сам) или добавить запись в этот проект (append: true)");
    EXPECT_EQ(editor.project(), edited);
    EXPECT_TRUE(kit.loads.isEmpty()) << "nothing was opened";
}

TEST(AgentOpen, AppendingWithTheEditorClosedOpensANewProject)
{
    EditorKit kit;
    const QString file = kit.file("a.mp4", 5);
    Pending opened(kit.editor->agentOpen(file, true));
    EXPECT_FALSE(opened.done());
    ASSERT_EQ(kit.loads.size(), 1);
    kit.finishNext();
    ASSERT_TRUE(opened.wait());
    EXPECT_TRUE(opened.value().ok()) << refusalOf(opened.value()).toStdString();
    EXPECT_TRUE(kit.editor->isOpen());
    EXPECT_EQ(kit.editor->sources().size(), 1);
}

TEST(AgentOpen, AppendingAFileTheProjectHoldsWaitsForTheNewCopy)
{
    EditorKit kit;
    kit.openLoaded({4});
    VideoEditor& editor = *kit.editor;
    Pending added(editor.agentOpen(editor.sources()[0].url, true));
    waitForEvents([] { return false; }, 400);
    EXPECT_FALSE(added.done()) << "the same file was there from the start, but the copy is not yet";
    kit.finishNext();
    ASSERT_TRUE(added.wait());
    EXPECT_TRUE(added.value().ok());
    EXPECT_EQ(editor.sources().size(), 2);
    EXPECT_EQ(editor.undoStack().size(), 1) << "the append is one undoable step";
}

TEST(AgentOpen, AFailedAppendEndsAtOnceWithItsReason)
{
    EditorKit kit;
    kit.openLoaded({4});
    VideoEditor& editor = *kit.editor;
    editor.agentOpenPause = std::chrono::milliseconds(60000);
    Pending added(editor.agentOpen(kit.file("notes.txt", 1), true));
    QElapsedTimer clock;
    clock.start();
    kit.finishNext();
    ASSERT_TRUE(added.wait(3000));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(refusalOf(added.value()), "Не удалось добавить запись: В этом файле нет видео");
}

TEST(AgentOpen, GivesUpAfterItsLastPause)
{
    EditorKit kit;
    kit.editor->agentOpenPause = std::chrono::milliseconds(2);
    QElapsedTimer clock;
    clock.start();
    Pending opened(kit.editor->agentOpen(kit.file("slow.mp4", 4), false));
    ASSERT_TRUE(opened.wait(10000));
    EXPECT_EQ(refusalOf(opened.value()), "Видео открывается слишком долго");
    EXPECT_GE(clock.elapsed(), 240 * 2 - 5) << "240 pauses";
}

TEST(AgentOpen, AWindowThatClosesDuringTheWaitFailsTheOpen)
{
    EditorKit kit;
    kit.editor->agentOpenPause = std::chrono::milliseconds(20);
    Pending opened(kit.editor->agentOpen(kit.file("a.mp4", 4), false));
    kit.editor->closeWindow();
    ASSERT_TRUE(opened.wait());
    EXPECT_EQ(refusalOf(opened.value()), "Не удалось открыть видео");
}

TEST(AgentReady, RefusesWhenClosedBusyOrUnderADrag)
{
    EditorKit kit;
    VideoEditor& editor = *kit.editor;
    EXPECT_EQ(refusalOf(editor.agentReady()), closedText);
    kit.openLoaded({6});
    EXPECT_TRUE(editor.agentReady().ok());
    editor.setBusy(true);
    EXPECT_EQ(refusalOf(editor.agentReady()), busyText);
    EXPECT_EQ(refusalOf(editor.agentCut({{1, 2}})), busyText);
    editor.setBusy(false);
    editor.timeline()->onEditBegin();
    EXPECT_EQ(refusalOf(editor.agentCut({{1, 2}})), "Редактор занят");
    EXPECT_EQ(editor.clips().size(), 1);
    editor.timeline()->onEditEnd();
    EXPECT_TRUE(editor.agentReady().ok());
}

TEST(AgentCut, CutsAsOneStepAndReportsWhatWasRemoved)
{
    EditorKit kit;
    kit.openLoaded({10});
    VideoEditor& editor = *kit.editor;
    struct Case {
        const char* name;
        QList<VideoEditor::Range> ranges;
        QString refusal;
        double removed, duration;
        int clips;
        int undoSteps;
        QString status;
    };
    const QList<Case> cases {
        {"everything: refused, untouched", {{0, 6}, {5, 10}}, "Так вырежется весь ролик — ничего не меняю", 0, 10, 1, 0,
            ""},
        {"nothing of the project: no step, status still written", {{12, 14}}, "", 0, 10, 1, 0,
            "Агент вырезал 1 фрагм. (−0:00.0). Отменить — Ctrl+Z"},
        {"two overlapping ranges in any order", {{6, 8}, {2.5, 3.5}, {7, 7.5}}, "", 3, 7, 3, 1,
            "Агент вырезал 3 фрагм. (−0:03.0). Отменить — Ctrl+Z"},
        {"a range given end first is cut as its two ends say", {{5, 2}}, "", 3, 4, 2, 2,
            "Агент вырезал 1 фрагм. (−0:03.0). Отменить — Ctrl+Z"},
    };
    for (const Case& c : cases) {
        const Result<QJsonObject, AgentError> cut = editor.agentCut(c.ranges);
        EXPECT_EQ(refusalOf(cut), c.refusal) << c.name;
        if (cut.ok()) {
            EXPECT_DOUBLE_EQ(cut.value()["removed"].toDouble(), c.removed) << c.name;
            EXPECT_DOUBLE_EQ(cut.value()["duration"].toDouble(), c.duration) << c.name;
            EXPECT_EQ(cut.value()["clips"].toInt(), c.clips) << c.name;
            EXPECT_EQ(editor.statusText(), c.status) << c.name;
        }
        EXPECT_EQ(editor.clips().size(), c.clips) << c.name;
        EXPECT_EQ(editor.undoStack().size(), c.undoSteps) << c.name;
    }
}

TEST(AgentUndo, UndoesAndRedoesTheEditorsOwnSteps)
{
    EditorKit kit;
    kit.openLoaded({10});
    VideoEditor& editor = *kit.editor;
    EXPECT_EQ(refusalOf(editor.agentUndo(false)), "Отменять нечего");
    EXPECT_EQ(refusalOf(editor.agentUndo(true)), "Возвращать нечего");
    ASSERT_TRUE(editor.agentCut({{2, 4}}).ok());
    EXPECT_TRUE(editor.agentUndo(false).ok());
    EXPECT_EQ(editor.clips().size(), 1);
    EXPECT_TRUE(editor.agentUndo(true).ok());
    EXPECT_EQ(editor.clips().size(), 2);
    EXPECT_EQ(refusalOf(editor.agentUndo(true)), "Возвращать нечего");
    editor.closeWindow();
    EXPECT_EQ(refusalOf(editor.agentUndo(false)), closedText);
}

TEST(AgentSilences, ReadsEachSourcesPeaksAndAnswersInProjectTime)
{
    EditorKit kit;
    VideoEditor& editor = *kit.editor;
    EXPECT_EQ(refusalOf(*awaitTask(editor.agentSilences(0.8, -40, 0.15))), closedText);
    kit.openLoaded({10, 3});
    editor.timeline()->setWave(editor.sources()[0].url, peaksWithQuiet(10, 4, 5));
    // The second source has no sound: no peaks, nothing found, but its time still counts.
    editor.restore(CutProject {{{1, 0, 3, 0}, {0, 0, 10, 0}}, {}, false});
    const auto silences = awaitTask(editor.agentSilences(0.8, -40, 0.15));
    ASSERT_TRUE(silences && silences->ok());
    ASSERT_EQ(silences->value().size(), 1);
    EXPECT_DOUBLE_EQ(silences->value()[0].first, 7.15);
    EXPECT_DOUBLE_EQ(silences->value()[0].second, 7.85);
    editor.setBusy(true);
    EXPECT_TRUE(awaitTask(editor.agentSilences(0.8, -40, 0.15))->ok()) << "reading is not refused while busy";
}

TEST(AgentTranscript, AFileInTwoClipsIsRecognisedOnceAndServesBoth)
{
    auto speech = std::make_shared<SpeechStandIn>();
    EditorKit kit(wordsFrom(speech));
    kit.openLoaded({10});
    VideoEditor& editor = *kit.editor;
    const QString file = editor.sources()[0].url;
    speech->words[file] = {{"раз", 1, 1.5}, {"два", 6, 6.5}};
    editor.restore(CutProject {{{0, 5, 10, 0}, {0, 0, 5, 0}}, {}, false});
    QList<double> progress;
    const auto words = awaitTask(editor.agentTranscript([&](double p) { progress.append(p); }));
    ASSERT_TRUE(words && words->ok()) << refusalOf(*words).toStdString();
    EXPECT_EQ(speech->asked, QStringList {file});
    EXPECT_EQ(words->value(), (QList<SpokenWord> {{"два", 1, 1.5}, {"раз", 6, 6.5}}));
    EXPECT_EQ(progress, (QList<double> {0, 0.5}));
}

TEST(AgentTranscript, EndsWithTheRecognisersErrorOrTheClosedWindow)
{
    auto speech = std::make_shared<SpeechStandIn>();
    EditorKit kit(wordsFrom(speech));
    VideoEditor& editor = *kit.editor;
    EXPECT_EQ(refusalOf(*awaitTask(editor.agentTranscript({}))), closedText);
    kit.openLoaded({4, 4});
    speech->error = TranscriptError::unavailable();
    EXPECT_EQ(refusalOf(*awaitTask(editor.agentTranscript({}))), TranscriptError::unavailable().message());
    EXPECT_EQ(speech->asked.size(), 1) << "the first error ends the whole call";
    speech->error.reset();
    speech->meanwhile = [&] { editor.closeWindow(); };
    editor.setBusy(true);
    EXPECT_EQ(refusalOf(*awaitTask(editor.agentTranscript({}))), "Редактор закрыли");
}

TEST(AgentExport, EveryWayOutClearsBusy)
{
    EditorKit kit;
    kit.openLoaded({6});
    VideoEditor& editor = *kit.editor;
    QStringList revealed;
    editor.reveal = [&](const QStringList& files) { revealed += files; };
    PrefStore::shared().remove(PrefKey::email);

    const auto untouched = awaitTask(editor.agentExport(false));
    ASSERT_TRUE(untouched && untouched->ok());
    EXPECT_EQ(untouched->value(), editor.sources()[0].url);
    EXPECT_EQ(editor.statusText(), "Правок нет — файл на месте");
    EXPECT_FALSE(editor.isBusy());

    EXPECT_EQ(refusalOf(*awaitTask(editor.agentExport(true))),
        "Нужно войти в Quobix: пусть человек нажмёт «Получить ссылку» в редакторе и войдёт по письму");

    // The stand-in source holds no video: the render fails, and says so everywhere.
    editor.seek(2);
    editor.splitAtPlayhead();
    const auto failed = awaitTask(editor.agentExport(false));
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->ok());
    EXPECT_FALSE(refusalOf(*failed).isEmpty());
    EXPECT_EQ(editor.statusText(), refusalOf(*failed));
    EXPECT_FALSE(editor.isBusy());
    EXPECT_TRUE(editor.window()->findChild<ProgressBar*>()->isHidden());
    EXPECT_TRUE(revealed.isEmpty()) << "the assistant's export shows nothing in the file manager";
    const QStringList left = QDir(kit.folder.path()).entryList({"*монтаж*"});
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();

    editor.setBusy(true);
    EXPECT_EQ(refusalOf(*awaitTask(editor.agentExport(false))), busyText);
    EXPECT_TRUE(editor.isBusy()) << "a refusal leaves the running job alone";
}

} // namespace
