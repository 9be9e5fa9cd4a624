#include "platform/media/PlayerClock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = PlayerClock::Clock;

double inFuture(const PlayerClock& clock, std::chrono::milliseconds later)
{
    return clock.at(Clock::now() + later);
}

// A reading taken a moment after the order: late by as long as this thread was kept from
// running in between, never early.
testing::AssertionResult soonAfter(double seen, double expected)
{
    if (seen >= expected - 1e-6 && seen <= expected + 0.1)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << seen << " is not within 0.1 s after " << expected;
}

// The picture stands for the sound at most half a second, whether the device never starts, stands
// while playing or stops reporting; a pause stands for good.
TEST(PlayerClock, StandsForTheSoundHalfASecondAtMost)
{
    PlayerClock waiting;
    waiting.wait(3);
    EXPECT_TRUE(soonAfter(inFuture(waiting, 300ms), 3.0));
    EXPECT_TRUE(soonAfter(inFuture(waiting, 900ms), 3.4));

    PlayerClock standing;
    const quint64 order = standing.wait(0);
    ASSERT_TRUE(standing.follow(order, 1.0, true));
    ASSERT_TRUE(standing.follow(order, 1.0, false));
    EXPECT_TRUE(soonAfter(inFuture(standing, 300ms), 1.0));
    EXPECT_TRUE(soonAfter(inFuture(standing, 800ms), 1.3));

    PlayerClock silent;
    const quint64 quiet = silent.wait(0);
    ASSERT_TRUE(silent.follow(quiet, 2.0, true));
    // Without reports: a little on at wall speed, then it stands, then runs on.
    EXPECT_TRUE(soonAfter(inFuture(silent, 300ms), 2.1));
    EXPECT_TRUE(soonAfter(inFuture(silent, 1000ms), 2.5));

    PlayerClock paused;
    paused.hold(5);
    EXPECT_DOUBLE_EQ(inFuture(paused, 5000ms), 5.0);
}

// Whatever the device says for an order that is over changes nothing: the player never waits
// for it to take in a pause or a seek.
TEST(PlayerClock, AnOrderThatIsOverChangesNothing)
{
    PlayerClock clock;
    const quint64 first = clock.wait(1);
    const quint64 paused = clock.hold(4);
    EXPECT_NE(first, paused);
    EXPECT_FALSE(clock.follow(first, 9, true));
    EXPECT_FALSE(clock.runOnFor(first));
    EXPECT_FALSE(clock.waitFor(first, 9));
    EXPECT_FALSE(clock.goOnAlone(first));
    EXPECT_DOUBLE_EQ(clock.now(), 4.0);
    EXPECT_FALSE(clock.followsSound());
}

// Once it gave up, the clock takes no report until the sound has joined it again: the sound
// that comes late is laid at the picture's time, never the picture pulled back to it.
TEST(PlayerClock, AfterGivingUpItRunsAloneUntilTheSoundJoins)
{
    PlayerClock clock;
    const quint64 order = clock.wait(2);
    EXPECT_FALSE(clock.gaveUp(order));
    EXPECT_FALSE(clock.goOnAlone(order)) << "still waiting";
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(clock.gaveUp(order));
    EXPECT_FALSE(clock.follow(order, 2.0, true)) << "a report of the old start is not taken";
    const std::optional<double> alone = clock.goOnAlone(order);
    ASSERT_TRUE(alone);
    EXPECT_TRUE(soonAfter(*alone, 2.1));
    EXPECT_FALSE(clock.gaveUp(order));
    EXPECT_FALSE(clock.followsSound());
    EXPECT_TRUE(clock.follow(order, *alone + 0.01, true)) << "the joined sound leads again";
    EXPECT_TRUE(clock.followsSound());

    // Sound joining a step behind the picture (the device tells its buffer in steps), or a
    // device that stalls a moment, holds the time where it was told until the sound passes it:
    // the time never goes back within one order.
    PlayerClock joined;
    const quint64 late = joined.wait(0);
    std::this_thread::sleep_for(600ms);
    const std::optional<double> ranTo = joined.goOnAlone(late);
    ASSERT_TRUE(ranTo);
    std::this_thread::sleep_for(50ms);
    const double before = joined.now();
    ASSERT_TRUE(joined.follow(late, before - 0.03, true));
    EXPECT_GE(joined.now(), before);
    double latest = joined.now();
    for (int report = 0; report < 20; ++report) {
        std::this_thread::sleep_for(5ms);
        const double now = joined.now();
        ASSERT_TRUE(joined.follow(late, now - 0.03, true));
        EXPECT_GE(joined.now(), latest) << "report " << report;
        latest = joined.now();
    }
}

// A device found gone after the clock gave up on it: the clock runs on from where the picture
// went alone, never from where the sound was asked for.
TEST(PlayerClock, RunsOnFromWhereItStandsWhenTheDeviceIsGone)
{
    PlayerClock clock;
    const quint64 order = clock.wait(1);
    std::this_thread::sleep_for(800ms);
    const double alone = clock.now();
    EXPECT_GT(alone, 1.25);
    ASSERT_TRUE(clock.runOnFor(order));
    EXPECT_TRUE(soonAfter(clock.now(), alone));
    EXPECT_TRUE(soonAfter(inFuture(clock, 500ms), alone + 0.5)) << "runs at wall speed";
}

} // namespace
