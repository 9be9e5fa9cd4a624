// The detached script that swaps the staged version in once the application has ended.
#include "UpdateTestKit.h"

#include "platform/ToolProcess.h"
#include "update/SwapScript.h"

#include <QFileInfo>
#include <QTest>

namespace {

class SwapScriptTest : public UpdateTest {
protected:
    void stage(const QString& version)
    {
        ASSERT_TRUE(makeInstall(Staging::stagedPath(install()), version, program(version)));
    }
    // The lock that lets one script swap at a time; it lasts no longer than the swap.
    QString lock() const { return Folders::applicationSupport() + "/.Quobix-update.lock"; }
    // Ends the stand-in application and gives the script time to act.
    void endAndSettle()
    {
        app.end();
        ASSERT_TRUE(waitForEvents([&] { return waitingScripts(install()) == 0; }, 10000));
    }
};

TEST_F(SwapScriptTest, SwapsAfterTheApplicationEndsAndStartsTheNewVersionOnlyWhenAsked)
{
    for (const bool relaunch : {false, true}) {
        SCOPED_TRACE(relaunch ? "relaunch" : "no relaunch");
        ASSERT_TRUE(makeInstall(install(), "1.4", program("1.4")));
        stage("1.5");
        StandInApp running;
        ASSERT_TRUE(SwapScript::start(running.pid(), install(), relaunch));
        QTest::qWait(700);
        EXPECT_EQ(identityVersion(install()), "1.4");

        running.end();
        ASSERT_TRUE(waitForEvents([&] { return waitingScripts(install()) == 0; }, 10000));
        EXPECT_EQ(identityVersion(install()), "1.5");
        EXPECT_FALSE(QFileInfo::exists(Staging::stagedPath(install())));
        EXPECT_FALSE(QFileInfo::exists(Staging::oldPath(install())));
        EXPECT_FALSE(QFileInfo::exists(lock()));
        if (relaunch)
            EXPECT_TRUE(waitForEvents([&] { return readFileBytes(marker()) == "1.5\n"; }));
        else
            EXPECT_FALSE(QFileInfo::exists(marker()));
    }
}

TEST_F(SwapScriptTest, AFailingRenameLeavesTheOldVersionInPlace)
{
    stage("1.5");
    // An immutable folder cannot be renamed, even by root.
    ASSERT_TRUE(ToolProcess::run("chattr", {"+i", Staging::stagedPath(install())}, 5000).succeeded());
    ASSERT_TRUE(SwapScript::start(app.pid(), install(), true));
    endAndSettle();
    ToolProcess::run("chattr", {"-i", Staging::stagedPath(install())}, 5000);

    EXPECT_EQ(identityVersion(install()), "1.4");
    EXPECT_TRUE(QFileInfo(install() + "/bin/quobix").isExecutable());
    EXPECT_FALSE(QFileInfo::exists(Staging::oldPath(install())));
    EXPECT_FALSE(QFileInfo::exists(lock()));
    // The old version is started again, as asked.
    EXPECT_TRUE(waitForEvents([&] { return readFileBytes(marker()) == "1.4\n"; }));
}

TEST_F(SwapScriptTest, TwoScriptsForOneStagingSwapOnce)
{
    stage("1.5");
    ASSERT_TRUE(SwapScript::start(app.pid(), install(), false));
    ASSERT_TRUE(SwapScript::start(app.pid(), install(), false));
    EXPECT_EQ(waitingScripts(install()), 2);
    endAndSettle();
    // The second found nothing staged and left the new version alone; the one that waited for
    // the lock while the other held it, then deleted it, took a fresh one and deleted that.
    EXPECT_EQ(identityVersion(install()), "1.5");
    EXPECT_FALSE(QFileInfo::exists(Staging::oldPath(install())));
    EXPECT_FALSE(QFileInfo::exists(lock()));
    EXPECT_EQ(treeOf(install()),
        QStringList(
            {"bin", "bin/quobix", "identity", "share", "share/applications", "share/applications/ru.quobix.mac.desktop",
                "share/dbus-1", "share/dbus-1/services", "share/dbus-1/services/ru.quobix.mac.service"}));
}

TEST_F(SwapScriptTest, WaitsWhileAnotherHoldsTheLock)
{
    stage("1.5");
    // Holds the lock until its input ends.
    QProcess holder;
    holder.start("sh", {"-c", "exec 9>>\"$0\" && flock 9 && echo held && read line", lock()});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(waitForEvents([&] { return holder.canReadLine(); }));
    ASSERT_TRUE(SwapScript::start(app.pid(), install(), false));
    app.end();
    QTest::qWait(1000);
    EXPECT_EQ(identityVersion(install()), "1.4");
    EXPECT_EQ(waitingScripts(install()), 1);

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished());
    ASSERT_TRUE(waitForEvents([&] { return waitingScripts(install()) == 0; }, 10000));
    EXPECT_EQ(identityVersion(install()), "1.5");
    EXPECT_FALSE(QFileInfo::exists(lock()));
}

} // namespace
