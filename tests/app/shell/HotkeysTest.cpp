// Hot keys of the application: the handler's rules, and the delegate's shortcuts on a real X
// server driven with xdotool. Tests that grab keys run on an X server of their own, since
// other tests' processes grab the same built-in combinations.
#include "app/shell/AppDelegate.h"

#include "app/hotkeys/HotAction.h"
#include "app/hotkeys/Hotkey.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/shell/MenuItemText.h"
#include "library/ClipboardWindow.h"
#include "support/OtherXClient.h"
#include "support/PrivateDisplay.h"
#include "support/QtPrinters.h"
#include "support/XTools.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A key code that no key has: the hot key exists but grabs nothing.
constexpr std::uint32_t noKey = 200;

QStringList gLog;

class WatchedClipboard : public ClipboardWindow {
public:
    void show() override { gLog << "clipboard.show"; }
};

AppParts watchedParts()
{
    AppParts parts;
    parts.routes.selectArea = [](std::optional<AfterShot> after) {
        gLog << (after ? QStringLiteral("selectArea with override") : QStringLiteral("selectArea"));
    };
    parts.routes.captureScreen = [] { gLog << "captureScreen"; };
    parts.routes.captureWindow = [] { gLog << "captureWindow"; };
    parts.routes.recordArea = [] { gLog << "recordArea"; };
    parts.clipboard = std::make_unique<WatchedClipboard>();
    return parts;
}

bool press(const QString& keys)
{
    return XTools::xdotool({QStringLiteral("key"), keys});
}

void settle()
{
    QTest::qWait(300);
}

} // namespace

TEST(Hotkey, HandlerDropsStalePressesAndUnknownIds)
{
    int runs = 0;
    Hotkey hotkey(noKey, 0, [&] { ++runs; });
    EXPECT_FALSE(hotkey.isRegistered());
    const auto now = Hotkey::Clock::now();
    Hotkey::handle(hotkey.id(), now);
    Hotkey::handle(hotkey.id(), now - 1400ms);
    EXPECT_EQ(runs, 2);
    Hotkey::handle(hotkey.id(), Hotkey::Clock::now() - 1500ms);
    Hotkey::handle(hotkey.id(), Hotkey::Clock::now() - 10s);
    EXPECT_EQ(runs, 2) << "a press 1.5 s old or older is dropped";
    Hotkey::handle(hotkey.id() + 1000, now);

    // Ids are never reused, and a hot key that is gone does nothing.
    const std::uint32_t oldId = hotkey.id();
    hotkey.unregister();
    Hotkey::handle(oldId, Hotkey::Clock::now());
    EXPECT_EQ(runs, 2);
    Hotkey next(noKey, 0, [&] { ++runs; });
    EXPECT_GT(next.id(), oldId);
    Hotkey moved = std::move(next);
    Hotkey::handle(moved.id(), Hotkey::Clock::now());
    EXPECT_EQ(runs, 3) << "a moved hot key keeps its action";
}

TEST(Hotkey, ActionMayDropItsOwnHotKey)
{
    std::optional<Hotkey> hotkey;
    int runs = 0;
    hotkey.emplace(noKey, 0, [&] {
        ++runs;
        hotkey.reset();
    });
    const std::uint32_t id = hotkey->id();
    Hotkey::handle(id, Hotkey::Clock::now());
    Hotkey::handle(id, Hotkey::Clock::now());
    EXPECT_EQ(runs, 1);
}

TEST(AppDelegateHotkeys, ShortcutsRunTheirActionsAndShowInTheMenu)
{
    if (ranOnPrivateDisplay())
        return;
    PrefStore& prefs = PrefStore::shared();
    prefs.set(QStringLiteral("hk.window"), QStringLiteral("96:4096")); // ⌃F5
    prefs.set(QStringLiteral("hk.recArea"), QStringLiteral(""));
    prefs.set(QStringLiteral("hk.voice"), QStringLiteral("49:4096")); // ⌃Space: no menu equivalent
    // Another program holds ⌃⇧6 (the screen shortcut).
    OtherXClient other;
    ASSERT_TRUE(other.grab(15, 4 | 1));

    AppDelegate delegate(watchedParts());
    // The launch builds the menu and binds the stored shortcuts.
    delegate.applicationDidFinishLaunching();
    const std::vector<HotAction> shownActions {HotAction::area, HotAction::screen, HotAction::window,
        HotAction::clipboard, HotAction::recArea, HotAction::voice, HotAction::text};
    std::map<HotAction, QString> titles;
    for (HotAction action : shownActions) {
        QAction* item = delegate.hotItem(action);
        ASSERT_NE(item, nullptr) << int(action);
        titles[action] = MenuItemText::title(item);
        // A stale equivalent is replaced.
        MenuItemText::setEquivalent(item, QStringLiteral("Ctrl+Z"));
    }
    delegate.applyHotkeys();

    std::map<HotAction, QString> equivalents;
    for (HotAction action : shownActions) {
        QAction* item = delegate.hotItem(action);
        EXPECT_EQ(MenuItemText::title(item), titles[action]);
        equivalents[action] = MenuItemText::equivalent(item);
    }
    const std::map<HotAction, QString> expected {
        {HotAction::area, "Ctrl+Shift+4"},
        {HotAction::screen, ""}, // taken: it would never fire
        {HotAction::window, "Ctrl+F5"},
        {HotAction::clipboard, "Shift+Super+V"},
        {HotAction::recArea, ""},
        {HotAction::voice, ""},
        {HotAction::text, ""},
    };
    EXPECT_EQ(equivalents, expected);

    gLog.clear();
    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+4")));
    ASSERT_TRUE(XTools::waitUntil([] { return gLog.size() == 1; }));
    ASSERT_TRUE(press(QStringLiteral("ctrl+F5")));
    ASSERT_TRUE(XTools::waitUntil([] { return gLog.size() == 2; }));
    ASSERT_TRUE(press(QStringLiteral("super+shift+v")));
    ASSERT_TRUE(XTools::waitUntil([] { return gLog.size() == 3; }));
    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+6")));
    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+7")));
    settle();
    EXPECT_EQ(gLog, (QStringList {"selectArea", "captureWindow", "clipboard.show"}));
    EXPECT_EQ(other.presses(), 1) << "⌃⇧6 went to the program that holds it";

    // Applying again replaces the hot keys rather than adding to them.
    delegate.applyHotkeys();
    gLog.clear();
    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+4")));
    ASSERT_TRUE(XTools::waitUntil([] { return !gLog.isEmpty(); }));
    settle();
    EXPECT_EQ(gLog, QStringList {"selectArea"});

    delegate.dropHotkeys();
    EXPECT_TRUE(delegate.boundHotkeys().empty());
    gLog.clear();
    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+4")));
    ASSERT_TRUE(press(QStringLiteral("ctrl+F5")));
    settle();
    EXPECT_TRUE(gLog.isEmpty());
    EXPECT_EQ(MenuItemText::equivalent(delegate.hotItem(HotAction::area)), "Ctrl+Shift+4")
        << "the menu is left as it is";
    EXPECT_TRUE(other.grab(13, 4 | 1)) << "⌃⇧4 is free again";
}

TEST(AppDelegateHotkeys, PressDuringAModalDialogEndsItFirst)
{
    if (ranOnPrivateDisplay())
        return;
    AppDelegate delegate(watchedParts());
    delegate.applyHotkeys();

    QMessageBox box(QMessageBox::Information, QStringLiteral("Quobix"), QStringLiteral("Сообщение"), QMessageBox::Ok);
    bool dialogEnded = false;
    QStringList seenWhenRun;
    Hotkey extra(101, KeyCombo::control | KeyCombo::shift, [&] { // ⌃⇧F9
        seenWhenRun << QStringLiteral("dialog ended %1, modal %2")
                           .arg(dialogEnded)
                           .arg(QApplication::activeModalWidget() != nullptr);
    });
    ASSERT_TRUE(extra.isRegistered());
    gLog.clear();

    // Should the press not end the dialog, this does, so the test fails rather than hangs.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &box, [&box] { box.done(QMessageBox::Ok); });
    guard.start(10'000);
    QTimer::singleShot(300, [&] {
        EXPECT_TRUE(box.isVisible());
        QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+4")});
    });
    box.exec();
    dialogEnded = true;
    EXPECT_TRUE(guard.isActive()) << "the press ended the dialog";
    EXPECT_FALSE(box.isVisible());
    ASSERT_TRUE(XTools::waitUntil([] { return !gLog.isEmpty(); }));
    EXPECT_EQ(gLog, QStringList {"selectArea"});

    // The action runs once the dialog's loop is over.
    QTimer::singleShot(300, [&] {
        QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+F9")});
    });
    dialogEnded = false;
    guard.start(10'000);
    box.exec();
    dialogEnded = true;
    ASSERT_TRUE(XTools::waitUntil([&] { return !seenWhenRun.isEmpty(); }));
    EXPECT_EQ(seenWhenRun, QStringList {"dialog ended 1, modal 0"});
}

TEST(AppDelegateHotkeys, PressHandledAfterTheMainThreadWasBlockedIsDropped)
{
    if (ranOnPrivateDisplay())
        return;
    AppDelegate delegate(watchedParts());
    delegate.applyHotkeys();
    gLog.clear();

    // The press arrives while the main thread does not serve events.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+4")});
    ASSERT_TRUE(xdotool.waitForFinished(5000));
    std::this_thread::sleep_for(2s);
    settle();
    EXPECT_TRUE(gLog.isEmpty());

    // The same press served at once runs.
    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+4")));
    EXPECT_TRUE(XTools::waitUntil([] { return gLog == QStringList {"selectArea"}; })) << gLog.join(", ").toStdString();
}
