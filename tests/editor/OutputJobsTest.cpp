// Saving the project as a video or a GIF: which file the project lands in, and how every job
// starts, shows its progress and ends.
#include "MediaEditorKit.h"
#include "TaskWait.h"
#include "app/controls/ProgressBar.h"
#include "support/FileTools.h"
#include "support/QtPrinters.h"
#include "support/ToastText.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

QString rendered(VideoEditor& editor)
{
    const auto file = awaitTask(editor.render(), 60000);
    if (!file)
        return "(no answer)";
    return file->ok() ? QFileInfo(file->value()).fileName() : "error: " + file->error().message();
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST(EditorRender, WritesOnlyWhatNoFileHoldsYet)
{
    MediaEditorKit kit;
    const QString source = kit.recording("Запись.mp4");
    ASSERT_TRUE(kit.open(source));
    VideoEditor& editor = *kit.editor;

    EXPECT_EQ(rendered(editor), "Запись.mp4") << "untouched: the recording itself";
    EXPECT_EQ(kit.files("*"), QStringList {"Запись.mp4"});

    editor.toggleMute();
    EXPECT_EQ(rendered(editor), "Запись (монтаж).mp4") << "muting alone is an edit";
    const QString copy = kit.folder.filePath("Запись (монтаж).mp4");
    const QJsonArray streams = probeMedia(copy)["streams"].toArray();
    ASSERT_EQ(streams.size(), 1) << "muted: no sound of the recording";
    EXPECT_EQ(streams[0].toObject()["codec_name"].toString(), "h264");

    // The same project again: the file is handed back, not written (the marker survives).
    ASSERT_TRUE(writeFile(copy, "marker"));
    EXPECT_EQ(rendered(editor), "Запись (монтаж).mp4");
    EXPECT_EQ(contents(copy), "marker");
    QFile::remove(copy);
    EXPECT_EQ(rendered(editor), "Запись (монтаж).mp4") << "deleted: written again";
    EXPECT_NE(contents(copy), "marker");
    EXPECT_FALSE(probeMedia(copy)["streams"].toArray().isEmpty());

    editor.toggleMute();
    EXPECT_EQ(rendered(editor), "Запись.mp4") << "unmuted: untouched again";

    editor.seek(1);
    editor.splitAtPlayhead();
    EXPECT_EQ(rendered(editor), "Запись (монтаж 2).mp4") << "the first name is taken";

    // Two renders of a new project at once never share a file.
    editor.deleteSelected();
    Pending first(editor.render());
    Pending second(editor.render());
    ASSERT_TRUE(first.wait(60000) && second.wait(60000));
    ASSERT_TRUE(first.value().ok() && second.value().ok());
    EXPECT_NE(first.value().value(), second.value().value());
    EXPECT_EQ(kit.files("*монтаж*").size(), 4) << kit.files("*").join(", ").toStdString();
}

TEST(EditorJobs, SaveReportsAndShowsTheFile)
{
    MediaEditorKit kit;
    const QString source = kit.recording("clip.mp4", 3);
    ASSERT_TRUE(kit.open(source));
    VideoEditor& editor = *kit.editor;

    editor.save();
    ASSERT_TRUE(kit.finishJob());
    EXPECT_EQ(editor.statusText(), "Правок нет — файл на месте");
    EXPECT_EQ(kit.revealed, QStringList {source});
    EXPECT_EQ(kit.files("*"), QStringList {"clip.mp4"});

    editor.seek(1);
    editor.splitAtPlayhead();
    editor.save();
    EXPECT_TRUE(editor.isBusy());
    EXPECT_FALSE(editor.window()->findChild<ProgressBar*>()->isHidden());
    EXPECT_EQ(editor.statusText(), "Собираю ролик…");
    ASSERT_TRUE(kit.finishJob());
    EXPECT_EQ(editor.statusText(), "Сохранено: clip (монтаж).mp4");
    EXPECT_TRUE(editor.window()->findChild<ProgressBar*>()->isHidden());
    EXPECT_EQ(kit.revealed.last(), kit.folder.filePath("clip (монтаж).mp4"));
    EXPECT_FALSE(editor.hasUnsavedEdits());
    const QJsonObject probe = probeMedia(kit.revealed.last());
    const QJsonArray streams = probe["streams"].toArray();
    ASSERT_EQ(streams.size(), 2);
    EXPECT_EQ(streams[0].toObject()["codec_name"].toString(), "h264");
    EXPECT_EQ(streams[1].toObject()["codec_name"].toString(), "aac");
    EXPECT_NEAR(probe["format"].toObject()["duration"].toString().toDouble(), 3, 0.1);
}

TEST(EditorJobs, OnlyOneJobRunsAtATime)
{
    MediaEditorKit kit;
    ASSERT_TRUE(kit.open(kit.recording("clip.mp4", 2)));
    VideoEditor& editor = *kit.editor;
    editor.toggleMute();
    editor.saveGIF();
    ASSERT_TRUE(editor.isBusy());
    EXPECT_EQ(editor.statusText(), "Собираю GIF…");
    editor.save();
    editor.tidy();
    ASSERT_TRUE(kit.finishJob());
    EXPECT_EQ(editor.statusText(), "Сохранено: clip.gif");
    EXPECT_EQ(kit.revealed, QStringList {kit.folder.filePath("clip.gif")});
    EXPECT_TRUE(kit.files("*монтаж*").isEmpty()) << "the save asked for during the GIF never ran";
    EXPECT_FALSE(probeMedia(kit.folder.filePath("clip.gif"))["streams"].toArray().isEmpty());
}

TEST(EditorJobs, FailedAndCancelledJobsEndOnTheirText)
{
    MediaEditorKit kit;
    const QString source = kit.recording("clip.mp4", 8);
    ASSERT_TRUE(kit.open(source));
    VideoEditor& editor = *kit.editor;
    editor.seek(1);
    editor.splitAtPlayhead();

    // Opening another project stops the export that runs.
    const QString other = kit.recording("other.mp4", 2);
    editor.save();
    ASSERT_TRUE(editor.isBusy());
    // A program ended at this point leaves only a hidden file: nothing under the visible name.
    EXPECT_TRUE(kit.files("*монтаж*").isEmpty());
    EXPECT_EQ(QDir(kit.folder.path()).entryList({"*монтаж*"}, QDir::Files | QDir::Hidden),
        QStringList {".clip (монтаж).mp4"});
    editor.open(other, VideoEditor::Replace::confirmed);
    ASSERT_TRUE(kit.finishJob());
    // The new project's load may finish after the job and then clears the status line.
    EXPECT_TRUE(editor.statusText() == "Не удалось собрать ролик: сборка отменена" || editor.statusText().isEmpty())
        << editor.statusText().toStdString();
    EXPECT_TRUE(editor.window()->findChild<ProgressBar*>()->isHidden());
    EXPECT_TRUE(QDir(kit.folder.path()).entryList({"*монтаж*"}, QDir::Files | QDir::Hidden).isEmpty())
        << "the cancelled export leaves nothing";
    EXPECT_TRUE(kit.revealed.isEmpty());

    // A recording that went away cannot be rendered.
    ASSERT_TRUE(waitForEvents([&] { return editor.clips().size() == 1; }, 20000));
    editor.toggleMute();
    QFile::remove(other);
    editor.save();
    ASSERT_TRUE(kit.finishJob());
    EXPECT_TRUE(editor.statusText().startsWith("Не удалось")) << editor.statusText().toStdString();
    EXPECT_TRUE(editor.window()->findChild<ProgressBar*>()->isHidden());
    EXPECT_TRUE(kit.files("*монтаж*").isEmpty());
    EXPECT_TRUE(kit.revealed.isEmpty());
    EXPECT_TRUE(editor.hasUnsavedEdits());
}

TEST(EditorJobs, ProgressShowsWholePercentsOfItsOwnJobOnly)
{
    const QString step = "Собираю ролик…";
    const QList<std::pair<double, QString>> cases {{0, "Собираю ролик… 0%"}, {0.42, "Собираю ролик… 42%"},
        {0.999, "Собираю ролик… 99%"}, {1, "Собираю ролик… 100%"}, {1.7, "Собираю ролик… 100%"},
        {-0.3, "Собираю ролик… 0%"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(VideoEditor::progressText(step, value), text) << value;

    MediaEditorKit kit;
    ASSERT_TRUE(kit.open(kit.recording("clip.mp4", 2)));
    VideoEditor& editor = *kit.editor;
    editor.toggleMute();
    editor.save();
    ASSERT_TRUE(editor.isBusy());
    const std::function<void(double)> late = editor.progressFor(step);
    ASSERT_TRUE(kit.finishJob());
    const QString closing = editor.statusText();
    EXPECT_EQ(closing, "Сохранено: clip (монтаж).mp4");
    late(0.97);
    waitForEvents([] { return false; }, 200);
    EXPECT_EQ(editor.statusText(), closing) << "a value of an ended job never replaces its closing text";
}

TEST(EditorJobs, AJobThatEndsAfterTheWindowClosedSaysSoInAToast)
{
    MediaEditorKit kit;
    ASSERT_TRUE(kit.open(kit.recording("clip.mp4", 2)));
    VideoEditor& editor = *kit.editor;
    editor.toggleMute();
    editor.save();
    ASSERT_TRUE(editor.windowShouldClose()) << "a save of exactly this project lets the window close";
    editor.closeWindow();
    ASSERT_TRUE(kit.finishJob());
    EXPECT_EQ(shownToastText(), "Сохранено: clip (монтаж).mp4");
    EXPECT_EQ(kit.revealed, QStringList {kit.folder.filePath("clip (монтаж).mp4")});
}

// A file that takes the copy's name while the copy is written never costs the copy: it is kept
// under the next free name, or, where no name can be had, stays hidden where the message says.
TEST(EditorJobs, ACopyWhoseNameIsTakenMeanwhileIsKept)
{
    // ".name (монтаж).mp4" fills a file name's 255 bytes: no numbered name fits after it.
    const QString longName = QString(235, QLatin1Char('a'));
    const struct {
        const char* name;
        QString source;
        QString kept;
        bool named;
    } cases[] = {
        {"the next name", "clip", "clip (монтаж 2).mp4", true},
        {"no name possible", longName, "." + longName + " (монтаж).mp4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaEditorKit kit;
        ASSERT_TRUE(kit.open(kit.recording(c.source + ".mp4")));
        VideoEditor& editor = *kit.editor;
        editor.toggleMute();
        editor.save();
        ASSERT_TRUE(editor.isBusy());
        // The export runs; another program takes its name before it is done.
        const QString intruder = kit.folder.filePath(c.source + " (монтаж).mp4");
        ASSERT_TRUE(writeFile(intruder, "someone else's"));
        ASSERT_TRUE(kit.finishJob());

        const QString kept = kit.folder.filePath(c.kept);
        EXPECT_EQ(contents(intruder), "someone else's");
        const QJsonArray streams = probeMedia(kept)["streams"].toArray();
        ASSERT_EQ(streams.size(), 1) << "the finished copy is kept whole";
        EXPECT_EQ(streams[0].toObject()["codec_name"].toString(), "h264");
        if (c.named) {
            EXPECT_EQ(editor.statusText(), "Сохранено: " + c.kept);
            EXPECT_EQ(kit.revealed, QStringList {kept});
            EXPECT_FALSE(editor.hasUnsavedEdits());
        } else {
            EXPECT_EQ(editor.statusText(),
                "Ролик собран, но назвать его не удалось: слишком длинное имя файла. Он лежит в скрытом файле «" + kept
                    + "»");
            EXPECT_TRUE(kit.revealed.isEmpty());
        }
    }
}

} // namespace
