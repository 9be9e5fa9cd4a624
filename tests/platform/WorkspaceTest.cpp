// Files, folders and web pages go to the desktop's opener, whose chatter never reaches our
// own stderr. Opening a web page: when the opener says nothing could take the page, the caller
// hears of it; when it took the page (or is still busy with the browser), nothing is said. A
// stand-in opener on PATH answers the way the real one does.
#include "platform/Workspace.h"
#include "platform/Folders.h"
#include "support/FileTools.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

TEST(Workspace, HandsAddressesToTheOpenerAndDiscardsWhatItSays)
{
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    // An opener that complains the way xdg-open does on a bare desktop, on both its outputs.
    const QString given = place.filePath(u"given"_s);
    const QString opener = place.filePath(u"bin/xdg-open"_s);
    ASSERT_TRUE(writeFile(opener,
        "#!/bin/sh\n"
        "echo 'xdg-mime: no method available for opening' >&2\n"
        "echo 'Warning: unknown mime-type for \"'\"$1\"'\" -- using \"application/octet-stream\"'\n"
        "printf '%s\\n' \"$1\" >> '"
            + given.toUtf8() + "'\n"));
    ASSERT_TRUE(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", place.filePath(u"bin"_s).toUtf8() + ':' + path);
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });

    // Our own stderr goes to a file meanwhile; the opener starts with what it then is.
    const QString heard = place.filePath(u"stderr"_s);
    const int file = ::open(QFile::encodeName(heard).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    bool restored = false;
    const auto restoreStderr = [&] {
        if (restored)
            return;
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        restored = true;
    };
    const auto restore = qScopeGuard(restoreStderr);

    const QString folder = place.filePath(u"Снимки 1"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    QObject context;
    int failed = 0;
    Workspace::openFolder(folder, &context, [&] { ++failed; });
    Workspace::open(QUrl(u"https://quobix.ru/справка?a=1&b=2"_s), &context, [&] { ++failed; });
    const auto lines = [&] {
        QFile file(given);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines().size() == 2; }, 10000));
    QTest::qWait(200);
    restoreStderr();
    EXPECT_EQ(failed, 0);

    QStringList expected {QString::fromUtf8(QUrl::fromLocalFile(folder).toEncoded()),
        QString::fromUtf8(QUrl(u"https://quobix.ru/справка?a=1&b=2"_s).toEncoded())};
    QStringList got = lines();
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
    QFile stderrFile(heard);
    ASSERT_TRUE(stderrFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(stderrFile.readAll(), QByteArray());
}

namespace {

// Puts an `xdg-open` that runs `body` first on PATH for as long as the guard lives.
auto opener(const QTemporaryDir& dir, const QByteArray& body)
{
    QFile script(dir.filePath(u"xdg-open"_s));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n" + body + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir.path().toLocal8Bit() + ":" + path);
    return qScopeGuard([path] { qputenv("PATH", path); });
}

} // namespace

TEST(Workspace, APageOrAFolderNobodyTakesIsTold)
{
    struct Case {
        const char* name;
        QByteArray body;
        bool failed;
    };
    const Case cases[] = {
        {"no browser", "echo 'xdg-open: no method available' >&2; exit 3", true},
        {"the browser took it", "exit 0", false},
        {"the browser runs on", "sleep 3; exit 0", false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const auto path = opener(dir, c.body);
        QObject context;
        int toldPage = 0;
        int toldFolder = 0;
        int toldFile = 0;
        int toldPrivate = 0;
        Workspace::open(QUrl(u"https://quobix.example/help"_s), &context, [&] { ++toldPage; });
        Workspace::openFolder(dir.path(), &context, [&] { ++toldFolder; });
        Workspace::open(QUrl::fromLocalFile(dir.filePath(u"a.tar.xz"_s)), &context, [&] { ++toldFile; });
        Workspace::openPrivately(QUrl(u"https://quobix.example/account#t=secret"_s), &context, [&] { ++toldPrivate; });
        if (c.failed)
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return toldPage > 0 && toldFolder > 0 && toldFile > 0 && toldPrivate > 0; }, 10000))
                << c.name;
        QTest::qWait(1000);
        EXPECT_EQ(toldPage, c.failed ? 1 : 0) << c.name;
        EXPECT_EQ(toldFolder, c.failed ? 1 : 0) << c.name;
        EXPECT_EQ(toldFile, c.failed ? 1 : 0) << c.name;
        EXPECT_EQ(toldPrivate, c.failed ? 1 : 0) << c.name;
        // The private page goes as soon as nothing took it.
        if (c.failed)
            EXPECT_EQ(QDir(Folders::temporary()).entryList({u"open-*.html"_s}, QDir::Files), QStringList());
    }
}

TEST(Workspace, NothingIsToldOnceTheAskerIsGone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = opener(dir, "sleep 0.3; exit 3");
    int told = 0;
    {
        QObject context;
        Workspace::open(QUrl(u"https://quobix.example/help"_s), &context, [&] { ++told; });
    }
    QTest::qWait(1000);
    EXPECT_EQ(told, 0);
}
