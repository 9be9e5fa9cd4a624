// The settings window on the real desktop: the real application opens it from its tray menu
// and goes through every page, its fields copy to the real clipboard, Ctrl+W closes it; and
// a shortcut recorded in the window becomes the global hot key at once.
#include "SettingsTestKit.h"

#include "app/hotkeys/HotAction.h"
#include "app/hotkeys/ShortcutField.h"
#include "app/shell/AppDelegate.h"
#include "support/AppStderr.h"
#include "support/PrivateDisplay.h"
#include "support/XTools.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>

using namespace SettingsTestKit;

namespace {

bool clickAt(QPoint at)
{
    if (!XTools::xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}))
        return false;
    QThread::msleep(100);
    return XTools::xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

bool keys(const QStringList& combos)
{
    QStringList arguments {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")};
    return XTools::xdotool(arguments + combos);
}

QString clipboardText()
{
    QProcess xclip;
    xclip.start(
        QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    xclip.waitForFinished(5000);
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

// Where the side item of `page` sits in a settings window whose frame starts at `window`.
QPoint sideItemAt(const QRect& window, SettingsPage page)
{
    const int y = page == SettingsPage::about ? window.height() - 12 - 15 : 14 + 42 + 12 + int(page) * 32 + 15;
    return window.topLeft() + QPoint(190, y);
}

bool differs(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 12;
}

} // namespace

TEST(SettingsDesktop, EveryPageOpensFromTheTrayMenuOfTheRealApplication)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "no tray host on this desktop";
    const QString pictures = qEnvironmentVariable("QUOBIX_TEST_PICTURES");
    QProcess app;
    app.start(QStringLiteral(QUOBIX_BINARY), {});
    ASSERT_TRUE(app.waitForStarted());

    const QRect icon = XTools::trayIconOfApp();
    ASSERT_FALSE(icon.isEmpty());
    // The welcome window of the first launch may come up meanwhile; the menu goes over it.
    QThread::msleep(500);
    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_FALSE(XTools::openMenuOfApp().isEmpty());
    // From the bottom: "Выйти", the account, "Справка", "Настройки…".
    ASSERT_TRUE(keys({"Up", "Up", "Up", "Up", "Return"}));

    const auto settingsWindow = [](WId, const XTools::WindowState& state) {
        return !state.overrideRedirect && state.rootGeometry.size() == QSize(800, 660);
    };
    ASSERT_TRUE(XTools::waitUntil([&] { return !XTools::shownAppWindows(settingsWindow).isEmpty(); }, 5000));
    const QRect frame = XTools::shownAppWindows(settingsWindow).first().rootGeometry;
    QThread::msleep(300);

    // The empty sidebar between the last page and "О программе".
    const QColor sidebar = XTools::screenPixel(frame.topLeft() + QPoint(190, 500));
    for (SettingsPage page : SettingsPages::all()) {
        SCOPED_TRACE(SettingsPages::title(page).toStdString());
        ASSERT_TRUE(clickAt(sideItemAt(frame, page)));
        // Pointer away, so the tint seen is the selection's, not the hover's.
        XTools::movePointer(frame.topLeft() + QPoint(500, 640));
        // Only this page's item is tinted (once the compositor has shown the repaint).
        const auto tinted = [&] {
            QStringList pages;
            for (SettingsPage each : SettingsPages::all())
                if (differs(XTools::screenPixel(sideItemAt(frame, each)), sidebar))
                    pages << SettingsPages::title(each);
            return pages;
        };
        XTools::waitUntil([&] { return tinted() == QStringList {SettingsPages::title(page)}; }, 3000);
        EXPECT_EQ(tinted(), QStringList {SettingsPages::title(page)});
        if (!pictures.isEmpty()) {
            QGuiApplication::primaryScreen()
                ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                .save(QStringLiteral("%1/app-page-%2.png").arg(pictures).arg(int(page)));
        }
    }

    // The shortcut search copies to the clipboard with Ctrl+C.
    ASSERT_TRUE(clickAt(sideItemAt(frame, SettingsPage::shortcuts)));
    QThread::msleep(300);
    ASSERT_TRUE(clickAt(frame.topLeft() + QPoint(400, 67)));
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("type"), QStringLiteral("snap")}));
    ASSERT_TRUE(keys({"ctrl+a", "ctrl+c"}));
    EXPECT_TRUE(XTools::waitUntil([] { return clipboardText() == QStringLiteral("snap"); }, 3000))
        << clipboardText().toStdString();

    ASSERT_TRUE(keys({"ctrl+w"}));
    EXPECT_TRUE(XTools::waitUntil([&] { return XTools::shownAppWindows(settingsWindow).isEmpty(); }, 3000));

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(unexpectedWarnings(app.readAllStandardError()), QStringList());
}

TEST(SettingsDesktop, ARecordedShortcutBecomesTheHotKeyAtOnce)
{
    if (ranOnPrivateDisplay())
        return;
    RecSettings::registerDefaults();
    for (HotAction action : HotActions::all())
        prefs().remove(QStringLiteral("hk.") + HotActions::rawValue(action));
    QStringList routes;
    AppParts parts;
    parts.routes.selectArea = [&](std::optional<AfterShot>) { routes << "selectArea"; };
    AppDelegate delegate(std::move(parts));
    delegate.applyHotkeys();
    const QPointer<AppDelegate> weak(&delegate);

    SettingsWindow window;
    window.actions.suspendHotkeys = [weak](bool on) {
        if (weak)
            on ? weak->dropHotkeys() : weak->applyHotkeys();
    };
    window.actions.hotkeysChanged = [weak] {
        if (weak)
            weak->applyHotkeys();
    };
    window.show(SettingsPage::shortcuts, false);
    window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    const auto areaField = [&] {
        for (ShortcutField* field : window.column()->findChildren<ShortcutField*>())
            if (field->action() == HotAction::area)
                return field;
        return static_cast<ShortcutField*>(nullptr);
    };
    ASSERT_NE(areaField(), nullptr);

    click(areaField());
    ASSERT_TRUE(areaField()->isRecording());
    EXPECT_TRUE(delegate.boundHotkeys().empty());
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    ASSERT_TRUE(XTools::waitUntil([&] { return !areaField()->isRecording(); }));
    EXPECT_EQ(prefs().string(QStringLiteral("hk.area")), QStringLiteral("40:6144"));
    QTest::qWait(200);
    EXPECT_TRUE(routes.isEmpty());

    ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    ASSERT_TRUE(XTools::waitUntil([&] { return !routes.isEmpty(); }));
    EXPECT_EQ(routes, QStringList {"selectArea"});
    routes.clear();
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+4")}));
    QTest::qWait(300);
    EXPECT_TRUE(routes.isEmpty()) << "the old combination no longer selects";

    // Leaving the page while recording stores nothing and the hot keys come back.
    click(areaField());
    ASSERT_TRUE(areaField()->isRecording());
    EXPECT_TRUE(delegate.boundHotkeys().empty());
    window.open(SettingsPage::general);
    EXPECT_EQ(ShortcutField::current(), nullptr);
    EXPECT_EQ(prefs().string(QStringLiteral("hk.area")), QStringLiteral("40:6144"));
    EXPECT_FALSE(delegate.boundHotkeys().empty());
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    ASSERT_TRUE(XTools::waitUntil([&] { return !routes.isEmpty(); }));
}
