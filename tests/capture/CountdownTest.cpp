// The countdown on a manual clock: what it shows when, when `done` runs, and what a stop or
// a new count does to a running one.
#include "capture/Countdown.h"
#include "capture/CountdownView.h"
#include "support/ManualClock.h"
#include "support/XTools.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace std::chrono_literals;

namespace {

// Drives a Countdown with a manual clock and checks the number on its overlay, the moment `done`
// runs, and how a stop or a second run cancels what is pending. The fixture holds the clock, the
// countdown and one 1920 × 1080 screen; a test starts a count with run, moves time with advance
// and reads the outcome through shown and isRunning. The timeline is one second per number, then
// an 80 ms settle with no overlay, then `done`. Placement is a static function, so its table of
// cases needs neither clock nor overlay.
ScreenInfo screen(QRect frame)
{
    ScreenInfo s;
    s.frame = s.available = s.nativeFrame = frame;
    return s;
}

class CountdownTest : public testing::Test {
protected:
    ~CountdownTest() override
    {
        countdown.stop();
        // Delivers deferred deletes here, so that objects handed to deleteLater do not live on
        // into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The number shown, or "gone" when no overlay is on screen.
    std::string shown() const
    {
        CountdownView* view = countdown.overlay();
        if (!view || !view->isVisible())
            return "gone";
        return view->number().toStdString();
    }

    // Declared before the countdown, so the clock is built first and destroyed last.
    ManualClock clock;
    Countdown countdown;
    const ScreenInfo main = screen(QRect(0, 0, 1920, 1080));
};

TEST_F(CountdownTest, CountsDownOneSecondEachThenDoneOnceAfterTheSettle)
{
    int done = 0;
    countdown.run(3, main, std::nullopt, QStringLiteral("снимок через"), [&] { ++done; });
    ASSERT_NE(countdown.overlay(), nullptr);
    EXPECT_EQ(countdown.overlay()->caption(), QStringLiteral("снимок через"));
    // (1920 - 160) / 2 = 880 and (1080 - 160) / 2 = 460.
    EXPECT_EQ(countdown.overlay()->geometry(), QRect(880, 460, 160, 160)) << "the middle of the screen";
    // The clock is not advanced during this wait, so the count must still stand at 3 afterwards.
    EXPECT_TRUE(XTools::waitUntil([&] { return countdown.overlay()->windowOpacity() > 0.99; }, 2000)) << "fades in";

    EXPECT_EQ(shown(), "3");
    clock.advance(999ms);
    EXPECT_EQ(shown(), "3");
    clock.advance(1ms);
    EXPECT_EQ(shown(), "2");
    clock.advance(1000ms);
    EXPECT_EQ(shown(), "1");
    clock.advance(1000ms);
    EXPECT_EQ(shown(), "gone");
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(countdown.isRunning()) << "running until done has run";
    // The overlay went at 3000 ms; 79 ms more is one short of the settle, and `done` is due at
    // 3080 ms.
    clock.advance(79ms);
    EXPECT_EQ(done, 0);
    clock.advance(1ms);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(countdown.isRunning());
    clock.advance(10s);
    EXPECT_EQ(done, 1);
}

TEST_F(CountdownTest, BelowOneRunsDoneAtOnceAndClearsAnEarlierCount)
{
    int first = 0;
    countdown.run(5, main, std::nullopt, QStringLiteral("запись через"), [&] { ++first; });
    // A QPointer turns null if the view is deleted, so the check below accepts both a deleted
    // overlay and a hidden one.
    const QPointer<CountdownView> earlier = countdown.overlay();
    for (int seconds : {0, -3}) {
        int done = 0;
        countdown.run(seconds, main, std::nullopt, QStringLiteral("запись через"), [&] { ++done; });
        // The clock has not moved since run was called, so `done` must have run inside that call.
        EXPECT_EQ(done, 1) << seconds;
        EXPECT_EQ(countdown.overlay(), nullptr);
        EXPECT_FALSE(countdown.isRunning());
    }
    EXPECT_TRUE(!earlier || !earlier->isVisible());
    // Well past the 5080 ms at which the first count would have finished, had it still been
    // pending.
    clock.advance(10s);
    EXPECT_EQ(first, 0);
}

TEST_F(CountdownTest, AStopDuringTheCountOrTheSettleHoldsBackDone)
{
    // With a count of 2 these fall while 2 is shown, while 1 is shown, and in the settle between
    // 2000 and 2080 ms.
    for (auto stopAt : {500ms, 1500ms, 2030ms}) {
        int done = 0;
        countdown.run(2, main, std::nullopt, QStringLiteral("запись через"), [&] { ++done; });
        clock.advance(stopAt);
        EXPECT_TRUE(countdown.isRunning()) << stopAt.count();
        countdown.stop();
        EXPECT_FALSE(countdown.isRunning());
        EXPECT_EQ(shown(), "gone");
        clock.advance(10s);
        EXPECT_EQ(done, 0) << "stopped at " << stopAt.count() << " ms";
    }
}

TEST_F(CountdownTest, ANewRunReplacesTheRunningOne)
{
    int first = 0;
    int second = 0;
    countdown.run(3, main, std::nullopt, QStringLiteral("снимок через"), [&] { ++first; });
    const QPointer<CountdownView> firstView = countdown.overlay();
    clock.advance(1500ms);
    countdown.run(2, main, QPointF(300, 300), QStringLiteral("запись через"), [&] { ++second; });
    EXPECT_TRUE(!firstView || !firstView->isVisible()) << "the first overlay goes at once";
    EXPECT_EQ(shown(), "2");
    EXPECT_EQ(countdown.overlay()->caption(), QStringLiteral("запись через"));
    // The new count starts its own full second at the replacement and takes nothing from the half
    // second the old one had left.
    clock.advance(1000ms);
    EXPECT_EQ(shown(), "1");
    clock.advance(1080ms);
    // The clock now stands at 1500 + 2080 = 3580 ms, past the 3080 ms at which the first count
    // would have run its `done`.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // Replaced in its settle, after its overlay went.
    int third = 0;
    int fourth = 0;
    countdown.run(1, main, std::nullopt, QString(), [&] { ++third; });
    // 1040 ms lies between the overlay's end at 1000 ms and `done` at 1080 ms.
    clock.advance(1040ms);
    countdown.run(1, main, std::nullopt, QString(), [&] { ++fourth; });
    clock.advance(10s);
    EXPECT_EQ(third, 0);
    EXPECT_EQ(fourth, 1);
}

TEST_F(CountdownTest, DoneMayStartTheNextCount)
{
    int second = 0;
    // The inner run is called from within the outer `done`, so the countdown must not clear its
    // state after calling `done`, or it would wipe out the count just started.
    countdown.run(
        1, main, std::nullopt, QString(), [&] { countdown.run(1, main, std::nullopt, QString(), [&] { ++second; }); });
    clock.advance(1080ms);
    EXPECT_TRUE(countdown.isRunning());
    EXPECT_EQ(shown(), "1");
    clock.advance(1080ms);
    EXPECT_EQ(second, 1);
}

struct PlaceCase {
    std::string name;
    QRect screen;
    // Without a value the box goes to the middle of the screen.
    std::optional<QPointF> center;
    QRect expected;
};

// Test names carry the case; gtest prints the name instead of the bytes.
void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class CountdownPlacement : public testing::TestWithParam<PlaceCase> {};

TEST_P(CountdownPlacement, StaysWhollyOnTheScreen)
{
    const PlaceCase& c = GetParam();
    EXPECT_EQ(Countdown::placement(c.screen, c.center), c.expected);
}

// A centre point gives a 160 × 160 box around it, which is then pushed back inside the screen. For
// (10, 1070) the corner would be (-70, 990), and it becomes (0, 1080 - 160 = 920). For (3195, 3)
// it would be (3115, -77), and it becomes (1920 + 1280 - 160 = 3040, 0).
INSTANTIATE_TEST_SUITE_P(Cases, CountdownPlacement,
    testing::Values(PlaceCase {"ScreenMiddle", QRect(0, 0, 1920, 1080), std::nullopt, QRect(880, 460, 160, 160)},
        PlaceCase {"SecondScreenMiddle", QRect(1920, -200, 1280, 1024), std::nullopt, QRect(2480, 232, 160, 160)},
        PlaceCase {"Inside", QRect(0, 0, 1920, 1080), QPointF(500, 400), QRect(420, 320, 160, 160)},
        PlaceCase {"NearLeftAndBottom", QRect(0, 0, 1920, 1080), QPointF(10, 1070), QRect(0, 920, 160, 160)},
        PlaceCase {
            "NearRightAndTopOfAnotherScreen", QRect(1920, 0, 1280, 1024), QPointF(3195, 3), QRect(3040, 0, 160, 160)}),
    [](const auto& info) { return info.param.name; });

} // namespace
