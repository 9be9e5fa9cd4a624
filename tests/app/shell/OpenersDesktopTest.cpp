// Every road that hands a file, a folder or a web page to the desktop, on a desktop where
// nothing takes it (no file manager on the bus, an opener that answers as xdg-open does when no
// program is set up): a notice says what did not open and gives its path or address, the way
// the open-folder commands and the help item do. Where a program takes it, nothing is said.
#include "app/controls/Toast.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "app/rows/ClosureButton.h"
#include "app/shell/AppDelegate.h"
#include "cloud/Keychain.h"
#include "cloud/ServiceAddress.h"
#include "editor/VideoEditor.h"
#include "library/ClipboardWindow.h"
#include "library/HistoryWindow.h"
#include "platform/Folders.h"
#include "record-ui/Lesson.h"
#include "record-ui/RecordSteps.h"
#include "record-ui/RecordingState.h"
#include "settings/SettingsWindow.h"
#include "shots/LinkBar.h"
#include "shots/cards/QuickCard.h"
#include "support/FileTools.h"
#include "support/MediaFixtures.h"
#include "support/ToastText.h"
#include "support/XTools.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct Road {
    const char* title;
    std::function<void()> run;
    QString notice;
};

QString fileNotShown(const QString& path)
{
    return u"Файл не показан: нет файлового менеджера. Его путь: "_s + path;
}

QString fileNotOpened(const QString& path)
{
    return u"Файл не открылся: нет программы для него. Его путь: "_s + path;
}

QString pageNotOpened(const QUrl& page)
{
    return u"Страница не открылась: нет браузера. Её адрес: "_s + page.toString(QUrl::FullyEncoded);
}

// Puts an xdg-open that runs `body` first on PATH; gone with the returned guard.
auto opener(const QTemporaryDir& bin, const QByteArray& body)
{
    const QString path = bin.filePath(u"xdg-open"_s);
    QFile::remove(path);
    EXPECT_TRUE(writeFile(path, "#!/bin/sh\n" + body + "\n"));
    EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray before = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + before);
    return qScopeGuard([before] { qputenv("PATH", before); });
}

} // namespace

TEST(Openers, WhatNothingOpensIsToldWithItsPathOrAddress)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(u"org.freedesktop.FileManager1"_s))
        << "the test desktop has a file manager";
    RecSettings::registerDefaults();
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    // A recording of a second for the card and its GIF; a screenshot file beside it.
    const QString video = place.filePath(u"Запись 1.mp4"_s);
    ASSERT_EQ(makeColourClip(video, {u"red"_s}, u"64x48"_s, 10), QString());
    const QString gif = place.filePath(u"Запись 1.gif"_s); // the card's GIF of it
    const QString picture = place.filePath(u"Снимок #1.png"_s);
    ASSERT_TRUE(writeFile(picture, "png"));
    const QUrl page(u"https://quobix.example/страница?a=1&b=2"_s);

    AppDelegate delegate;
    HistoryWindow history;
    ClipboardWindow clipboard;
    VideoEditor editor;
    SettingsWindow settings;
    const RecordSteps steps = RecordSteps::standard();
    QuickCard card(QuickContent::ofVideo(video, 1.0), QImage(), QSize(240, 150), nullptr);

    ClipItem files;
    files.kind = ClipItem::Kind::file;
    files.files = QStringList {picture, video};

    const auto lessonOf = [](const QString& name, int parts) {
        Lesson lesson = Lesson::create(name).value();
        for (int n = 0; n < parts; ++n) {
            const QString file = lesson.nextFile();
            writeFile(file, "part");
            lesson.parts.append({file, 10});
        }
        return lesson;
    };
    const auto linkBarOpen = [](const QUrl& url) {
        return [url] {
            LinkBar::show({url});
            QWidget* bar = LinkBar::current();
            ASSERT_NE(bar, nullptr);
            for (ClosureButton* button : bar->findChildren<ClosureButton*>())
                if (button->text() == u"Открыть"_s) {
                    button->click();
                    return;
                }
            FAIL() << "no «Открыть» on the links bar";
        };
    };
    const QUrl account = ServiceAddress::page(u"account"_s).value();

    const QList<Road> roads = {
        {"history window, «Показать в файловом менеджере»",
            [&] {
                history.reveal({video, HistoryItem::Kind::video, {}});
            },
            fileNotShown(video)},
        {"history window, a GIF opened",
            [&] {
                history.open({gif, HistoryItem::Kind::gif, {}});
            },
            fileNotOpened(gif)},
        {"clipboard window, «Показать в файловом менеджере»", [&] { clipboard.reveal(files); }, fileNotShown(picture)},
        {"clipboard window, a link opened", [&] { clipboard.outside().open(page); }, pageNotOpened(page)},
        {"recording card, «Показать в файловом менеджере»", [&] { card.reveal(); }, fileNotShown(video)},
        {"recording card, opened", [&] { card.open(); }, fileNotOpened(video)},
        {"recording card, its GIF", [&] { card.makeGIF(); }, fileNotShown(gif)},
        {"editor, the saved file", [&] { editor.reveal({video}); }, fileNotShown(video)},
        {"end of a lesson",
            [&] {
                delegate.recordingState().lesson = lessonOf(u"Урок открывалок"_s, 2);
                delegate.endLesson();
            },
            u"Урок сохранён: 2 части. Папка не открылась: нет файлового менеджера. Её путь: "_s + Lesson::root()
                + u"/Урок открывалок"_s},
        {"«Мои записи в облаке», signed out", [&] { delegate.openCloud(); }, pageNotOpened(account)},
        {"«Мои записи в облаке», signed in (the token stays out of the notice)",
            [&] {
                Keychain::set(u"секрет-123"_s);
                delegate.openCloud();
            },
            pageNotOpened(account)},
        {"settings, a page of the service", [&] { settings.openUrl(page); }, pageNotOpened(page)},
        {"recording, the uploaded link", [&] { steps.openLink(page); }, pageNotOpened(page)},
        {"links bar, «Открыть»", linkBarOpen(page), pageNotOpened(page)},
    };
    const auto restoreToken = qScopeGuard([] { Keychain::set(std::nullopt); });

    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    {
        const auto path = opener(bin, "echo 'xdg-open: no method available for opening' >&2; exit 3");
        for (const Road& road : roads) {
            SCOPED_TRACE(road.title);
            Toast::dismiss(Toast::current());
            road.run();
            EXPECT_TRUE(XTools::waitUntil([&] { return shownToastText() == road.notice; }, 30000))
                << shownToastText().toStdString();
            QDir(Lesson::root()).removeRecursively();
        }
        // The private page that carried the token went with the failure.
        EXPECT_EQ(QDir(Folders::temporary()).entryList({u"open-*.html"_s}, QDir::Files), QStringList());
    }

    // A program took it: nothing more to say than the road says itself.
    {
        const auto path = opener(bin, "exit 0");
        for (const Road& road : roads) {
            SCOPED_TRACE(road.title);
            Toast::dismiss(Toast::current());
            road.run();
            QTest::qWait(road.notice.contains(u".gif"_s) ? 5000 : 600);
            EXPECT_NE(shownToastText(), road.notice);
            QDir(Lesson::root()).removeRecursively();
        }
    }
    LinkBar::close();
}
