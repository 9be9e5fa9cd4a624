// Saving a finished shot into the screenshot folder and through the save dialog.
#include "ShotTestKit.h"

#include "app/prefs/PrefKeys.h"
#include "capture/Shot.h"
#include "platform/Folders.h"
#include "settings/FolderChooser.h"
#include "support/FileTools.h"
#include "support/XTools.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A folder no one can create anything in, the superuser included.
const QString kUnwritable = QStringLiteral("/proc/quobix-shots");

// Hidden and System are included so that dot files and dangling links count too; a test that
// expects an empty folder would otherwise miss such leftovers.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

// Gives each test an empty folder to save into and the fixed pattern "x", so that the expected
// names do not depend on the time. The shot has scale 2, but "@2x" appears only in tests that turn
// "name.2x" on. Members are destroyed in reverse order, so the preferences are removed while the
// folder still exists.
class ShotSave : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefs.set(PrefKey::recFolder, dir.path()).set(PrefKey::nameFormat, "x");
    }

    QTemporaryDir dir;
    PrefScope prefs;
    AlertAnswers alerts;
    Shot shot {quarters(30, 20), 2};
};

} // namespace

TEST_F(ShotSave, TakesTheFirstFreeNameAndNeverReplacesAFile)
{
    // ASSERT, as each name depends on the files the calls before it left. Counting starts at 2 and
    // the number goes before the extension.
    ASSERT_EQ(shot.saveToExport(), dir.filePath("x.png"));
    ASSERT_EQ(shot.saveToExport(), dir.filePath("x 2.png"));
    ASSERT_EQ(shot.saveToExport(), dir.filePath("x 3.png"));
    EXPECT_EQ(QImageReader(dir.filePath("x 3.png")).read().pixelColor(25, 15), QColor(20, 200, 60));

    prefs.set(PrefKey::name2x, true);
    EXPECT_EQ(shot.saveToExport(), dir.filePath("x@2x.png"));
    EXPECT_EQ(shot.saveToExport(), dir.filePath("x@2x 2.png"));

    prefs.set(PrefKey::shotFormat, 1);
    // Another extension makes another name, so the two PNG files with "@2x" do not push the JPEG
    // to a number.
    EXPECT_EQ(shot.saveToExport(), dir.filePath("x@2x.jpg"));
    EXPECT_TRUE(QFile(dir.filePath("x@2x.jpg")).open(QIODevice::ReadOnly));
    EXPECT_EQ(QImageReader(dir.filePath("x@2x.jpg")).format(), "jpeg");
    EXPECT_TRUE(alerts.shown.isEmpty());
}

TEST_F(ShotSave, SkipsANameTakenByALink)
{
    // A link where the shot would go, also one that points nowhere, is someone's file: the
    // shot must neither follow it nor replace it.
    const QString target = dir.filePath("elsewhere/target.png");
    // The folder "elsewhere" does not exist, so the link dangles. QFileInfo::exists() follows
    // links and would report "x.png" as absent, yet the name has to count as taken.
    ASSERT_TRUE(QFile::link(target, dir.filePath("x.png")));
    EXPECT_EQ(shot.saveToExport(), dir.filePath("x 2.png"));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(dir.filePath("x.png")).isSymLink());
}

TEST_F(ShotSave, FallsBackToPicturesWhenTheFolderCannotBeMade)
{
    prefs.set(PrefKey::recFolder, kUnwritable + "/deeper");
    const QString fallback = Folders::pictures() + "/Quobix";
    EXPECT_EQ(shot.saveToExport(), fallback + "/x.png");
    EXPECT_TRUE(QFileInfo::exists(fallback + "/x.png"));
    // This folder lies outside the temporary one and has to be removed by hand; a leftover "x.png"
    // would turn the name into "x 2.png" on the next run. The checks above are EXPECT so that a
    // failure still gets here.
    QDir(fallback).removeRecursively();
}

TEST_F(ShotSave, TellsTheUserWhenNothingCouldBeWritten)
{
    // Pictures moved to an unwritable place as well: the shot has nowhere to go.
    const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs";
    ASSERT_TRUE(writeFile(userDirs, "XDG_PICTURES_DIR=\"" + kUnwritable.toUtf8() + "\"\n"));
    prefs.set(PrefKey::recFolder, kUnwritable + "/deeper");
    // Makes sure that the override is in effect before saving, as the shot would otherwise land in
    // the usual Pictures folder.
    ASSERT_EQ(Folders::pictures(), kUnwritable);

    EXPECT_EQ(shot.saveToExport(), std::nullopt);
    // Removed before the next ASSERT, which returns on failure and would leave the override in
    // place for later tests.
    QFile::remove(userDirs);
    ASSERT_EQ(alerts.shown.size(), 1);
    // The message names the last place tried, the fallback under Pictures, and not the folder from
    // the preferences.
    EXPECT_TRUE(
        alerts.shown[0].startsWith("Снимок не сохранён | Не удалось записать файл «" + kUnwritable + "/Quobix/x.png»"))
        << alerts.shown[0].toStdString();
}

TEST_F(ShotSave, AskingForAPlaceOpensTheDialogAndGivesNoFile)
{
    prefs.set(PrefKey::nameAsk, true).set(PrefKey::shotFormat, 1);
    QString offeredName;
    QString offeredFolder;
    // Set up before the call, because saveToExport() comes back only after the dialog is closed;
    // the polling timer answers from the dialog's own event loop.
    answerWhenShown<QFileDialog>([&](QFileDialog& dialog) {
        offeredName = dialog.selectedFiles().value(0);
        offeredFolder = dialog.directory().absolutePath();
        dialog.selectFile(dir.filePath("chosen.jpg"));
        // QFileDialog declares accept() protected while QDialog has it public. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(shot.saveToExport(), std::nullopt) << "even though the dialog saved";
    EXPECT_EQ(QFileInfo(offeredName).fileName(), "x.jpg");
    EXPECT_EQ(offeredFolder, QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_EQ(QImageReader(dir.filePath("chosen.jpg")).format(), "jpeg");
    // The chosen file is the only one: no "x.jpg" was saved beside it.
    EXPECT_EQ(namesIn(dir.path()), QStringList {"chosen.jpg"});
}

TEST_F(ShotSave, CancellingTheDialogWritesNothing)
{
    answerWhenShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    // Without a window the call lasts until the dialog is answered, so the folder can be checked
    // right after it.
    shot.save(nullptr);
    EXPECT_TRUE(namesIn(dir.path()).isEmpty());
    EXPECT_TRUE(alerts.shown.isEmpty());
}

TEST_F(ShotSave, TheDialogOnAWindowWritesWhenAnswered)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    shot.save(&window); // returns at once
    // With a window the dialog is its child and stays open after save() has returned, so the test
    // can find and answer it directly, without answerWhenShown().
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(XTools::waitUntil([&] { return dialog->isVisible(); }));
    dialog->selectFile(dir.filePath("sheet.png"));
    static_cast<QDialog*>(dialog)->accept();
    // No event loop runs between accept() and this read, so the file has to be written within
    // accept() itself.
    EXPECT_EQ(QImageReader(dir.filePath("sheet.png")).read().size(), QSize(30, 20));
}

TEST_F(ShotSave, AFailedWriteFromTheDialogIsTold)
{
    // A "folder" that is a file: nothing can be written inside it.
    ASSERT_TRUE(writeFile(dir.filePath("notes.txt"), "mine"));
    const QString impossible = dir.filePath("notes.txt/chosen.png");
    answerWhenShown<QFileDialog>([&](QFileDialog& dialog) {
        dialog.selectFile(impossible);
        static_cast<QDialog&>(dialog).accept();
    });
    shot.save(nullptr);
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_TRUE(alerts.shown[0].startsWith("Снимок не сохранён | Не удалось записать файл «" + impossible + "»"))
        << alerts.shown[0].toStdString();
    // Still the four bytes of "mine": the failed write did not replace the file that stood in the
    // way.
    EXPECT_EQ(QFile(dir.filePath("notes.txt")).size(), 4);
}

// Where the save dialog and the settings' folder chooser start, in homes with and without the
// folders: the folder in use, else Pictures, else home; never the working folder, where Qt's
// dialogs start when told of a folder that is not there.
TEST(DialogStartFolder, TheFolderInUseElsePicturesElseHome)
{
    struct Case {
        const char* name;
        QString chosen;   // "rec.folder" under the home; empty: the built-in folders
        QStringList made; // folders that exist, under the home
        QString saveStart;
        QString chooserStart;
    };
    // The fourth row is where the two dialogs differ. With "Videos/Quobix" and "Pictures" there
    // but no "Pictures/Quobix", the save dialog goes on to Pictures, while the chooser takes the
    // recordings' folder. In the third row both built-in folders exist and both dialogs prefer the
    // one in Pictures. An empty start means the home itself.
    const Case cases[] = {
        {"a chosen folder that is there", "Shots", {"Shots", "Pictures"}, "Shots", "Shots"},
        {"a chosen folder not made yet", "Shots", {"Pictures"}, "Pictures", "Pictures"},
        {"the built-in folders", {}, {"Pictures/Quobix", "Videos/Quobix"}, "Pictures/Quobix", "Pictures/Quobix"},
        {"only the recordings' folder", {}, {"Videos/Quobix", "Pictures"}, "Pictures", "Videos/Quobix"},
        {"only Pictures", {}, {"Pictures"}, "Pictures", "Pictures"},
        {"a home without its folders", {}, {}, "", ""},
    };
    QWidget window;
    window.resize(400, 300);
    window.show();
    for (const Case& c : cases) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        // Declared after the temporary home, so HOME is restored before that folder is deleted.
        const EnvScope homeScope("HOME", home.path().toUtf8());
        for (const QString& folder : c.made)
            ASSERT_TRUE(QDir(home.path()).mkpath(folder));
        PrefScope prefs;
        prefs.set(PrefKey::recFolder, c.chosen.isEmpty() ? QString() : home.filePath(c.chosen));
        const QString saveStart = QDir(home.filePath(c.saveStart)).absolutePath();
        const QString chooserStart = QDir(home.filePath(c.chooserStart)).absolutePath();

        Shot {quarters(30, 20), 1}.save(&window);
        auto* save = window.findChild<QFileDialog*>();
        ASSERT_NE(save, nullptr) << c.name;
        EXPECT_EQ(save->directory().absolutePath(), saveStart) << c.name << ": the save dialog";
        save->reject();
        // Deleted at once, because the search above takes any file dialog under the window and
        // would find this one again in the next round.
        delete save;

        FolderChooser::choose(&window, [](const QString&) {});
        auto* chooser = window.findChild<QFileDialog*>(QStringLiteral("FolderChooser"));
        ASSERT_NE(chooser, nullptr) << c.name;
        EXPECT_EQ(chooser->directory().absolutePath(), chooserStart) << c.name << ": the folder chooser";
        EXPECT_NE(chooser->directory().absolutePath(), QDir::currentPath()) << c.name;
        delete chooser;
    }
}
