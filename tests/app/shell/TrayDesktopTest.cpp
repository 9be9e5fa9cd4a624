// The tray item of the real executable on a desktop with a tray host.
#include "support/AppStderr.h"
#include "support/FileTools.h"
#include "support/QtPrinters.h"
#include "support/XTools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QThread>
#include <gtest/gtest.h>

TEST(Tray, IconIsEmbeddedAndItsMenuQuitsThroughTheQuitPath)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "no tray host on this desktop";
    const QString discovery = QDir::homePath() + "/.local/share/Quobix/agent.json";

    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    app.start(QStringLiteral(QUOBIX_BINARY), {});
    ASSERT_TRUE(app.waitForStarted());

    // The tray host takes the icon into its own window.
    const QRect icon = XTools::trayIconOfApp();
    ASSERT_FALSE(icon.isEmpty());

    // A left click opens the menu, as a menu-bar item would.
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()),
        QString::number(icon.center().y()), QStringLiteral("click"), QStringLiteral("1")}));
    const QRect menu = XTools::openMenuOfApp();
    ASSERT_FALSE(menu.isEmpty());

    // "Выйти" is the last row; the quit path then stops the agent server and its file goes.
    ASSERT_TRUE(writeFile(discovery, R"({"port": 1, "token": "x", "pid": 1})"));
    ASSERT_TRUE(XTools::xdotool(
        {QStringLiteral("mousemove"), QString::number(menu.left() + 40), QString::number(menu.bottom() - 12)}));
    QThread::msleep(150);
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(discovery));
    EXPECT_EQ(unexpectedWarnings(app.readAllStandardError()), QStringList());
}
