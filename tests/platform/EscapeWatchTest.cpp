// The Escape watch on a real X server of its own (the tests press keys), beside the global
// shortcuts that share its X connection.
#include "platform/EscapeWatch.h"

#include "platform/GlobalHotkeys.h"
#include "platform/KeyMap.h"
#include "support/PrivateDisplay.h"
#include "support/XTools.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

bool press(const char* keys)
{
    return XTools::xdotool({QStringLiteral("key"), QString::fromLatin1(keys)});
}

// Counts what a watch reports.
struct Escapes {
    explicit Escapes(EscapeWatch& watch)
    {
        QObject::connect(&watch, &EscapeWatch::escapePressed, [this](quint32 serverTime) {
            ++count;
            lastTime = serverTime;
        });
    }
    int count = 0;
    quint32 lastTime = 0;
};

} // namespace

TEST(EscapeWatch, ReportsEscapeBesideTheHotkeys)
{
    if (ranOnPrivateDisplay())
        return;
    GlobalHotkeys& hotkeys = GlobalHotkeys::shared();
    ASSERT_TRUE(hotkeys.add(1, 21, KeyMap::control | KeyMap::shift));
    int hotkeyPresses = 0;
    const QMetaObject::Connection counting = QObject::connect(&hotkeys, &GlobalHotkeys::pressed,
        [&](std::uint32_t id, GlobalHotkeys::Clock::time_point) { hotkeyPresses += id == 1; });

    {
        EscapeWatch watch;
        ASSERT_TRUE(watch.isListening());
        Escapes escapes(watch);
        // Other keys, a shortcut among them, are not Escape; the shortcut still fires.
        ASSERT_TRUE(press("a"));
        ASSERT_TRUE(press("ctrl+shift+4"));
        ASSERT_TRUE(XTools::waitUntil([&] { return hotkeyPresses == 1; }));
        ASSERT_TRUE(press("Escape"));
        ASSERT_TRUE(XTools::waitUntil([&] { return escapes.count > 0; }));
        QTest::qWait(300);
        EXPECT_EQ(escapes.count, 1);
        EXPECT_NE(escapes.lastTime, 0u);
    }

    // The watch has gone; the shortcut it shared the connection with has not.
    ASSERT_TRUE(press("ctrl+shift+4"));
    EXPECT_TRUE(XTools::waitUntil([&] { return hotkeyPresses == 2; }));

    // A watch made later listens again.
    auto later = std::make_unique<EscapeWatch>();
    ASSERT_TRUE(later->isListening());
    Escapes escapes(*later);
    ASSERT_TRUE(press("Escape"));
    EXPECT_TRUE(XTools::waitUntil([&] { return escapes.count == 1; }));
    // A press still on its way when the watch goes is never reported.
    ASSERT_TRUE(press("Escape"));
    later.reset();
    QTest::qWait(300);
    EXPECT_EQ(escapes.count, 1);

    QObject::disconnect(counting);
    hotkeys.remove(1);
}
