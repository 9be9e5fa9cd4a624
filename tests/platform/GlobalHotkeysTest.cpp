// Global shortcuts on a real X server, driven with xdotool as a keyboard would. Each test runs
// on an X server of its own: they change the layout and the lock keys and grab keys that other
// tests' processes grab too.
#include "platform/GlobalHotkeys.h"

#include "platform/EscapeWatch.h"
#include "platform/GlobalHotkeysBackend.h"
#include "platform/KeyMap.h"
#include "support/OtherXClient.h"
#include "support/PrivateDisplay.h"
#include "support/XTools.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <map>

namespace {

constexpr std::uint32_t controlShift = KeyMap::control | KeyMap::shift;
// X modifier states.
constexpr std::uint16_t xShift = 1, xLock = 2, xControl = 4, xNumLock = 16;
// X keycodes (evdev + 8) of the keys the tests press.
constexpr std::uint8_t key4 = 13, key7 = 16, keyF9 = 75;

// Counts the presses GlobalHotkeys reports, by id.
class Presses {
public:
    Presses()
    {
        connection = QObject::connect(&GlobalHotkeys::shared(), &GlobalHotkeys::pressed,
            [this](std::uint32_t id, GlobalHotkeys::Clock::time_point) { ++counts[id]; });
    }
    ~Presses() { QObject::disconnect(connection); }
    int of(std::uint32_t id) const
    {
        const auto it = counts.find(id);
        return it == counts.end() ? 0 : it->second;
    }
    int total() const
    {
        int sum = 0;
        for (const auto& [id, count] : counts)
            sum += count;
        return sum;
    }

private:
    std::map<std::uint32_t, int> counts;
    QMetaObject::Connection connection;
};

bool press(const QString& keys)
{
    return XTools::xdotool({QStringLiteral("key"), keys});
}

// Lets whatever the server sent arrive; presses are never expected to take this long.
void settle()
{
    QTest::qWait(300);
}

bool setLayout(const QString& layout)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), {layout}) == 0;
}

} // namespace

TEST(GlobalHotkeys, FiresWhateverTheLockKeys)
{
    if (ranOnPrivateDisplay())
        return;
    GlobalHotkeys& hotkeys = GlobalHotkeys::shared();
    ASSERT_TRUE(hotkeys.isAvailable());
    ASSERT_TRUE(hotkeys.add(1, 21, controlShift));
    Presses presses;
    OtherXClient observer;

    struct Lock {
        const char* key;
        std::uint16_t state;
    };
    const std::vector<std::vector<Lock>> cases {
        {}, {{"Num_Lock", xNumLock}}, {{"Caps_Lock", xLock}}, {{"Num_Lock", xNumLock}, {"Caps_Lock", xLock}}};
    int expected = 0;
    for (const auto& locks : cases) {
        std::uint16_t state = 0;
        for (const Lock& lock : locks) {
            ASSERT_TRUE(press(QString::fromLatin1(lock.key)));
            state |= lock.state;
        }
        ASSERT_TRUE(XTools::waitUntil([&] { return (observer.keyboardState() & (xLock | xNumLock)) == state; }))
            << "lock state " << observer.keyboardState();
        ASSERT_TRUE(press(QStringLiteral("ctrl+shift+4")));
        ++expected;
        EXPECT_TRUE(XTools::waitUntil([&] { return presses.of(1) == expected; })) << "locks " << state;
        for (const Lock& lock : locks)
            ASSERT_TRUE(press(QString::fromLatin1(lock.key)));
    }
    // Shift+4 alone or with another modifier is another combination.
    ASSERT_TRUE(press(QStringLiteral("shift+4")));
    ASSERT_TRUE(press(QStringLiteral("ctrl+alt+shift+4")));
    settle();
    EXPECT_EQ(presses.of(1), expected);
    hotkeys.remove(1);
}

// The key is found by its place on the keyboard, so a layout without Latin letters keeps the
// shortcuts.
TEST(GlobalHotkeys, FiresUnderARussianLayout)
{
    if (ranOnPrivateDisplay())
        return;
    ASSERT_TRUE(setLayout(QStringLiteral("ru")));
    GlobalHotkeys& hotkeys = GlobalHotkeys::shared();
    ASSERT_TRUE(hotkeys.add(1, 21, controlShift));
    ASSERT_TRUE(hotkeys.add(2, 9, KeyMap::shift | KeyMap::command));
    Presses presses;

    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+4")));
    // The V key types "м" in this layout; ⌘ is Super.
    ASSERT_TRUE(press(QStringLiteral("super+shift+Cyrillic_em")));
    EXPECT_TRUE(XTools::waitUntil([&] { return presses.of(1) == 1 && presses.of(2) == 1; }))
        << presses.of(1) << " " << presses.of(2);
    hotkeys.remove(1);
    hotkeys.remove(2);
    EXPECT_TRUE(setLayout(QStringLiteral("us")));
}

TEST(GlobalHotkeys, HeldKeyFiresOnce)
{
    if (ranOnPrivateDisplay())
        return;
    // The server does repeat a held key: a client that does not filter sees many presses.
    OtherXClient other;
    ASSERT_TRUE(other.grab(keyF9, xControl | xShift));
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+shift+F9")}));
    QTest::qWait(1500);
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+shift+F9")}));
    ASSERT_TRUE(XTools::waitUntil([&] { return other.presses() > 3; })) << other.presses();

    GlobalHotkeys& hotkeys = GlobalHotkeys::shared();
    ASSERT_TRUE(hotkeys.add(1, 26, controlShift)); // ⌃⇧7
    Presses presses;
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+shift+7")}));
    QTest::qWait(1500);
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+shift+7")}));
    settle();
    EXPECT_EQ(presses.of(1), 1);

    // Released and pressed again: a new press.
    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+7")));
    EXPECT_TRUE(XTools::waitUntil([&] { return presses.of(1) == 2; }));
    hotkeys.remove(1);
}

TEST(GlobalHotkeys, CombinationHeldByAnotherClientIsRefused)
{
    if (ranOnPrivateDisplay())
        return;
    GlobalHotkeys& hotkeys = GlobalHotkeys::shared();
    Presses presses;
    {
        OtherXClient other;
        ASSERT_TRUE(other.grab(key4, xControl | xShift));
        EXPECT_FALSE(hotkeys.add(1, 21, controlShift));
        ASSERT_TRUE(press(QStringLiteral("ctrl+shift+4")));
        EXPECT_TRUE(XTools::waitUntil([&] { return other.presses() == 1; }));
        settle();
        EXPECT_EQ(presses.total(), 0);
    }
    {
        // Only one lock state is taken: the states that were granted are given back.
        OtherXClient other;
        ASSERT_TRUE(other.grab(key4, xControl | xShift | xNumLock));
        EXPECT_FALSE(hotkeys.add(2, 21, controlShift));
        OtherXClient third;
        EXPECT_TRUE(third.grab(key4, xControl | xShift));
        EXPECT_TRUE(third.grab(key4, xControl | xShift | xLock));
    }
    // Once the others are gone the combination can be had.
    ASSERT_TRUE(XTools::waitUntil([&] { return hotkeys.add(3, 21, controlShift); }));
    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+4")));
    EXPECT_TRUE(XTools::waitUntil([&] { return presses.of(3) == 1; }));
    hotkeys.remove(3);
}

TEST(GlobalHotkeys, RemoveGivesTheCombinationBack)
{
    if (ranOnPrivateDisplay())
        return;
    GlobalHotkeys& hotkeys = GlobalHotkeys::shared();
    Presses presses;
    ASSERT_TRUE(hotkeys.add(1, 21, controlShift));
    EXPECT_FALSE(hotkeys.add(2, 21, controlShift)) << "an earlier registration keeps its combination";
    EXPECT_FALSE(hotkeys.add(3, 10, controlShift)) << "10 is no key";
    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+4")));
    EXPECT_TRUE(XTools::waitUntil([&] { return presses.of(1) == 1; }));

    hotkeys.remove(1);
    hotkeys.remove(1);
    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+4")));
    settle();
    EXPECT_EQ(presses.total(), 1);
    OtherXClient other;
    for (int locks : {0, int(xLock), int(xNumLock), xLock | xNumLock})
        EXPECT_TRUE(other.grab(key4, std::uint16_t(xControl | xShift | locks))) << "lock state " << locks;
}

// An open menu grabs the keyboard, which overrides the grabs on the root window.
TEST(GlobalHotkeys, FiresWhileOurMenuIsOpen)
{
    if (ranOnPrivateDisplay())
        return;
    GlobalHotkeys& hotkeys = GlobalHotkeys::shared();
    ASSERT_TRUE(hotkeys.add(1, 21, controlShift));
    Presses presses;

    QMenu menu;
    menu.addAction(QStringLiteral("Снять область"));
    menu.popup(QPoint(200, 200));
    ASSERT_TRUE(XTools::waitUntil([&] { return menu.isVisible() && QApplication::activePopupWidget() == &menu; }));
    OtherXClient other;
    ASSERT_TRUE(XTools::waitUntil([&] { return other.keyboardGrabbedElsewhere(); })) << "the menu holds the keyboard";

    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+4")));
    EXPECT_TRUE(XTools::waitUntil([&] { return presses.of(1) == 1; }));
    EXPECT_TRUE(menu.isVisible());

    // Other keys still reach the menu.
    ASSERT_TRUE(press(QStringLiteral("Escape")));
    EXPECT_TRUE(XTools::waitUntil([&] { return !menu.isVisible(); }));
    settle();
    EXPECT_EQ(presses.of(1), 1);
    hotkeys.remove(1);
}

// The X connection is shared (here with an Escape watch) and outlives a backend that goes: the
// backend gives its grabs back itself rather than leave them to the connection's end.
TEST(GlobalHotkeys, BackendGivesItsGrabsBackWhenItGoes)
{
    if (ranOnPrivateDisplay())
        return;
    EscapeWatch watch;
    ASSERT_TRUE(watch.isListening());
    {
        std::unique_ptr<GlobalHotkeysBackend> backend
            = GlobalHotkeysBackend::create([](std::uint32_t, GlobalHotkeysBackend::Clock::time_point) {});
        ASSERT_TRUE(backend->grab(1, key4, controlShift));
        OtherXClient other;
        EXPECT_FALSE(other.grab(key4, xControl | xShift | xLock));
    }
    OtherXClient other;
    for (int locks : {0, int(xLock), int(xNumLock), xLock | xNumLock})
        EXPECT_TRUE(other.grab(key4, std::uint16_t(xControl | xShift | locks))) << "lock state " << locks;
}
