// Opening a web page: when the system's opener says nothing could take the page, the caller
// hears of it; when it took the page (or is still busy with the browser), nothing is said. A
// stand-in opener on PATH answers the way the real one does.
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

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

TEST(Workspace, APageNobodyTakesIsTold)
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
        int told = 0;
        Workspace::openPage(QUrl(u"https://quobix.example/help"_s), &context, [&] { ++told; });
        if (c.failed)
            EXPECT_TRUE(QTest::qWaitFor([&] { return told > 0; }, 10000)) << c.name;
        QTest::qWait(1000);
        EXPECT_EQ(told, c.failed ? 1 : 0) << c.name;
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
        Workspace::openPage(QUrl(u"https://quobix.example/help"_s), &context, [&] { ++told; });
    }
    QTest::qWait(1000);
    EXPECT_EQ(told, 0);
}
