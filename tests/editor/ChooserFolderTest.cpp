// Where the file choosers start: in the folder in use, else the nearest existing folder of
// their kind (Pictures, Videos), else home; never in the working directory of the process.
// The working directory holds a marker file, and each chooser's folder is read while it is
// open.
#include "EditorTestKit.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "editor/EditVideoCommand.h"
#include "settings/FolderChooser.h"
#include "shots/ImageChooser.h"
#include "support/EventWait.h"
#include "support/FileTools.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Starts `open`, reads the folder of the file dialog it shows and cancels that dialog; works
// for a dialog that blocks in its own loop as well as for one that returns at once.
std::optional<QString> shownFolder(const std::function<void()>& open)
{
    std::optional<QString> folder;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            if (!dialog || !dialog->isVisible())
                continue;
            folder = QDir(dialog->directory()).absolutePath();
            dialog->reject();
            look.stop();
            return;
        }
    });
    look.start();
    open();
    waitForEvents([&] { return folder.has_value(); }, 10000);
    look.stop();
    return folder;
}

// Points the XDG Pictures and Videos folders into `root` while it lives (made or not, as the
// case says).
auto userDirs(const QTemporaryDir& config, const QString& root)
{
    writeFile(config.filePath("user-dirs.dirs"),
        "XDG_PICTURES_DIR=\"" + root.toUtf8() + "/Картинки\"\nXDG_VIDEOS_DIR=\"" + root.toUtf8() + "/Фильмы\"\n");
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    return qScopeGuard([before] { qputenv("XDG_CONFIG_HOME", before); });
}

} // namespace

TEST(ChooserFolder, EveryChooserStartsInAFolderOfItsKindNeverInTheWorkingDirectory)
{
    PrefStore& prefs = PrefStore::shared();
    prefs.set(QLatin1String(PrefKey::recFolder), QString());
    const auto resetFolder = qScopeGuard([&] { prefs.remove(QLatin1String(PrefKey::recFolder)); });

    QTemporaryDir working;
    ASSERT_TRUE(working.isValid());
    ASSERT_TRUE(writeFile(working.filePath("marker-of-the-working-directory"), "x"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    const QString cwd = QDir(working.path()).absolutePath();

    QTemporaryDir config;
    QTemporaryDir root;
    ASSERT_TRUE(config.isValid() && root.isValid());
    const auto dirs = userDirs(config, root.path());
    const QString pictures = root.filePath("Картинки");
    const QString videos = root.filePath("Фильмы");
    const QString home = QDir::homePath();

    EditorKit kit;
    kit.openLoaded({10});
    VideoEditor& editor = *kit.editor;
    const QString project = QDir(kit.folder.path()).absolutePath();

    const auto editVideo = [&] { EditVideoCommand::run(editor, [](const QString&) { return QStringList(); }); };
    const auto photo = [&] { editor.choose(true); };
    const auto sound = [&] { editor.choose(false); };
    const auto image = [] { chooseImageURL(); };
    const auto folderChooser = [] { FolderChooser::choose(nullptr, [](const QString&) {}); };

    const struct {
        const char* name;
        QStringList made; // under `root`
        std::function<void()> open;
        QString expected;
    } rows[] = {
        {"«Фото», Pictures there", {"Картинки"}, photo, pictures},
        {"«Фото», no Pictures", {}, photo, home},
        {"«Фото», the screenshots' folder there", {"Картинки/Quobix"}, photo, pictures + "/Quobix"},
        {"«Звук»: beside the project's recording", {}, sound, project},
        {"«Редактировать видео…», no Videos", {}, editVideo, home},
        {"«Редактировать видео…», Videos there", {"Фильмы"}, editVideo, videos},
        {"«Редактировать видео…», the recordings' folder there", {"Фильмы/Quobix"}, editVideo, videos + "/Quobix"},
        {"the wallpaper's picture, no Pictures", {}, image, home},
        {"the wallpaper's picture, Pictures there", {"Картинки"}, image, pictures},
        {"the folder for shots and recordings, none there", {}, folderChooser, home},
        {"the folder for shots and recordings, Videos/Quobix there", {"Фильмы/Quobix"}, folderChooser,
            videos + "/Quobix"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(pictures).removeRecursively();
        QDir(videos).removeRecursively();
        for (const QString& folder : row.made)
            ASSERT_TRUE(QDir(root.path()).mkpath(folder));
        const std::optional<QString> shown = shownFolder(row.open);
        ASSERT_TRUE(shown.has_value()) << "no chooser came up";
        EXPECT_NE(*shown, cwd);
        EXPECT_EQ(*shown, QDir(row.expected).absolutePath());
    }
}
