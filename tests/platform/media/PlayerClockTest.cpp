#include "platform/media/PlayerClock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(PlayerClock, WaitsForTheSoundHalfASecondThenRunsOnByItself)
{
    PlayerClock clock;
    const quint64 run = clock.awaitSound(2);
    const PlayerClock::Clock::time_point from = PlayerClock::Clock::now();
    EXPECT_DOUBLE_EQ(clock.at(from + 300ms), 2) << "stands while the sound may still come";
    EXPECT_NEAR(clock.at(from + 800ms), 2.3, 0.01) << "then runs on at the wall's pace";
    EXPECT_FALSE(clock.runsWithoutSound(run)) << "not yet";
    EXPECT_FALSE(clock.followsSound());

    // The sound reports in time: the clock follows it.
    clock.follow(run, 2.02, true);
    EXPECT_TRUE(clock.followsSound());
    EXPECT_NEAR(clock.now(), 2.02, 0.01);
}

// What the sound of an older run reports never moves a clock the player has moved since.
TEST(PlayerClock, ReportsOfAnOlderRunAreIgnored)
{
    PlayerClock clock;
    const quint64 playing = clock.awaitSound(1);
    const quint64 paused = clock.hold(4);
    EXPECT_NE(playing, paused);
    EXPECT_FALSE(clock.isCurrent(playing));
    clock.follow(playing, 1.2, true);
    clock.runAlone(playing, 1.2);
    clock.awaitSoundAgain(playing, 1.2);
    EXPECT_DOUBLE_EQ(clock.now(), 4);
    EXPECT_FALSE(clock.followsSound());
    EXPECT_FALSE(clock.runsWithoutSound(playing));

    const quint64 alone = clock.run(4);
    EXPECT_TRUE(clock.runsWithoutSound(alone));
    clock.follow(alone, 4.01, true);
    EXPECT_TRUE(clock.followsSound());
    EXPECT_FALSE(clock.runsWithoutSound(alone));
}

} // namespace
