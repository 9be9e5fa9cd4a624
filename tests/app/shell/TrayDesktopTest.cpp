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

namespace {

// Our windows as the X server shows them, e.g. the embedded tray icon or the open menu.
QList<XTools::WindowState> shownWindows(const std::function<bool(WId, const XTools::WindowState&)>& wanted)
{
    QList<XTools::WindowState> found;
    for (const WId id : XTools::windowsOfClass(QStringLiteral("quobix"))) {
        const XTools::WindowState state = XTools::windowState(id);
        if (state.exists && state.viewable && wanted(id, state))
            found << state;
    }
    return found;
}

} // namespace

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
    const auto embeddedIcon = [](WId id, const XTools::WindowState& state) {
        const WId parent = XTools::parentOf(id);
        return parent != 0 && parent != XTools::rootWindow() && state.rootGeometry.width() <= 64
            && state.rootGeometry.height() <= 64;
    };
    ASSERT_TRUE(XTools::waitUntil([&] { return !shownWindows(embeddedIcon).isEmpty(); }, 15000));
    const QRect icon = shownWindows(embeddedIcon).first().rootGeometry;

    // A left click opens the menu, as a menu-bar item would.
    const auto openMenu = [](WId, const XTools::WindowState& state) {
        return state.overrideRedirect && state.rootGeometry.height() > 300;
    };
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()),
        QString::number(icon.center().y()), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(XTools::waitUntil([&] { return !shownWindows(openMenu).isEmpty(); }, 5000));
    const QRect menu = shownWindows(openMenu).first().rootGeometry;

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
