// The commands that open a folder, on a desktop where nothing opens folders: a notice gives
// the folder's path instead, as the help item gives its address when no browser takes it.
#include "app/controls/Toast.h"
#include "app/prefs/RecSettings.h"
#include "app/shell/AppDelegate.h"
#include "capture/History.h"
#include "library/HistoryWindow.h"
#include "record-ui/Lesson.h"
#include "record-ui/RecordingRoute.h"
#include "support/FileTools.h"
#include "support/ToastText.h"
#include "support/XTools.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct Command {
    const char* title;
    std::function<void()> run;
    QString folder;
};

} // namespace

TEST(OpenFolderCommands, WithoutAFileManagerANoticeGivesTheFolder)
{
    RecSettings::registerDefaults();
    AppDelegate delegate;
    HistoryWindow history;
    const auto moreItem = [&history](int row) {
        return [&history, row] {
            const std::unique_ptr<QMenu> more = history.moreMenu();
            more->actions().at(row)->trigger();
        };
    };
    const QList<Command> commands = {
        {"Открыть папку истории снимков", moreItem(0), History::folder()},
        {"Открыть папку с записями", moreItem(1), RecSettings::folder()},
        {"the tray's Папка с записями", [&] { delegate.openRecordingsFolder(); }, RecSettings::folder()},
        {"Открыть папку уроков", [&] { delegate.recordingRoute().openLessonsFolder(); }, Lesson::root()},
    };

    // The opener alone on PATH: missing, answering as on a desktop without a file manager, or
    // taking the folder.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    const QString opener = bin.filePath(u"xdg-open"_s);
    const auto answer = [&](const QByteArray& body) {
        QFile::remove(opener);
        return writeFile(opener, "#!/bin/sh\n" + body + "\n")
            && QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };

    struct Desktop {
        const char* name;
        QByteArray opener; // empty: none at all
    };
    const Desktop desktops[] = {
        {"no opener", {}},
        {"no file manager", "echo 'xdg-open: no method available for opening' >&2; exit 3"},
    };
    for (const Desktop& desktop : desktops) {
        if (desktop.opener.isEmpty())
            QFile::remove(opener);
        else
            ASSERT_TRUE(answer(desktop.opener));
        for (const Command& command : commands) {
            Toast::dismiss(Toast::current());
            command.run();
            const QString expected = u"Папка не открылась: нет файлового менеджера. Её путь: "_s + command.folder;
            EXPECT_TRUE(XTools::waitUntil([&] { return shownToastText() == expected; }, 10000))
                << desktop.name << ", " << command.title << ": " << shownToastText().toStdString();
            EXPECT_TRUE(QFileInfo(command.folder).isDir()) << command.title << ": made before it is opened";
        }
    }

    // A file manager took the folder: nothing to say.
    ASSERT_TRUE(answer("exit 0"));
    for (const Command& command : commands) {
        Toast::dismiss(Toast::current());
        command.run();
        QTest::qWait(500);
        EXPECT_EQ(shownToastText(), QString()) << command.title;
    }
}
