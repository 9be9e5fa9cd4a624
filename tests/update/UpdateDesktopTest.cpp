// The real application, installed in the test's data home, finds a newer version on the
// stand-in service, and "Обновить сейчас" replaces it: the new version runs and is up to date.
#include "UpdateTestKit.h"

#include "support/XTools.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QUrlQuery>

#include <csignal>

namespace {

using Answer = ServiceStandIn::Answer;

// The processes running the program at `program`, by their executable.
QList<qint64> runningFrom(const QString& program)
{
    QList<qint64> pids;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        const QString exe = QFileInfo("/proc/" + pid + "/exe").symLinkTarget();
        if (!exe.isEmpty() && exe == QFileInfo(program).canonicalFilePath())
            pids << pid.toLongLong();
    }
    return pids;
}

QStringList versionsAsked(const ServiceStandIn& service)
{
    QStringList versions;
    for (const auto& request : service.requests("GET", "/api/mac/version"))
        versions << QUrlQuery(QString::fromLatin1(request.query)).queryItemValue("v");
    return versions;
}

class UpdateDesktop : public UpdateTest {};

TEST_F(UpdateDesktop, UpdateNowReplacesTheRunningApplication)
{
    // The installed program is the real one built with the test key; the release holds the
    // same program in a folder whose identity names a higher version, signed with that key.
    const QString program = install() + "/bin/quobix";
    ASSERT_TRUE(QFile::remove(program));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUOBIX_TEST_KEY_BINARY), program));
    QList<ArchiveEntry> entries = releaseEntries("quobix-app", "ru.quobix.mac", "9.9", readFileBytes(program));
    entries << ArchiveEntry {"quobix-app/share/applications/ru.quobix.mac.desktop", ArchiveEntry::Kind::file,
        readFileBytes(install() + "/share/applications/ru.quobix.mac.desktop")};
    ASSERT_TRUE(writeArchive(archivePath(), entries, false));
    const QByteArray archive = readFileBytes(archivePath());
    const SigningKey trusted = testSigningKey();
    ASSERT_EQ(trusted.publicRaw.size(), 32);
    serve("9.9", archive, sign(archive, trusted.privatePem));
    service.script("GET", "/api/mac/version",
        {Answer::json(200, R"({"version":"9.9","url":"/files/Quobix-9.9-x86_64.tar.xz","notes":"Тест"})")});

    const auto endAll = qScopeGuard([&] {
        for (const qint64 pid : runningFrom(program))
            ::kill(pid_t(pid), SIGTERM);
    });
    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());
    // The welcome window greets the launch and takes the focus under the same title as the
    // alert: the alert is the other window of that name.
    const auto active = [](const QStringList& what) {
        QProcess query;
        query.start("xdotool", QStringList {"getactivewindow"} + what);
        query.waitForFinished(2000);
        return query.readAllStandardOutput().trimmed();
    };
    QByteArray welcome;
    ASSERT_TRUE(waitForEvents(
        [&] {
            if (active({"getwindowname"}) != "Quobix")
                return false;
            welcome = active({});
            return !welcome.isEmpty();
        },
        15000));

    // 5 s after launch the application asks, finds 9.9 and offers it in an alert that takes
    // the focus.
    ASSERT_TRUE(waitForEvents([&] { return versionsAsked(service) == QStringList {"1.4"}; }, 20000));
    ASSERT_TRUE(waitForEvents([&] { return active({}) != welcome && active({"getwindowname"}) == "Quobix"; }, 15000));
    // The default button: "Обновить сейчас".
    ASSERT_TRUE(XTools::xdotool({"key", "Return"}));

    // Downloaded, checked, staged; the application quits and the swapped-in version starts.
    ASSERT_TRUE(waitForEvents([&] { return app.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(app.exitCode(), 0);
    ASSERT_TRUE(waitForEvents([&] { return identityVersion(install()) == "9.9"; }, 15000));
    EXPECT_FALSE(QFileInfo::exists(Staging::stagedPath(install())));
    EXPECT_TRUE(waitForEvents([&] { return !QFileInfo::exists(Staging::oldPath(install())); }, 10000));
    ASSERT_TRUE(waitForEvents([&] { return runningFrom(program).size() == 1; }, 15000));

    // The new version asks in its turn, as 9.9, and hears that it is the latest.
    ASSERT_TRUE(waitForEvents([&] { return versionsAsked(service).size() == 2; }, 20000));
    EXPECT_EQ(versionsAsked(service), QStringList({"1.4", "9.9"}));
    EXPECT_TRUE(service.requests("GET", "/api/mac/version").last().query.contains("launch=1"));
    QTest::qWait(500);
    EXPECT_EQ(runningFrom(program).size(), 1);
}

} // namespace
