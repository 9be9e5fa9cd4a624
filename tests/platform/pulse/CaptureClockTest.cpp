#include "platform/pulse/CaptureClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// One channel at 1 kHz: a frame is a millisecond, a block of 10 frames 10 ms.
constexpr int kRate = 1000;

} // namespace

TEST(CaptureClock, BlocksFollowTheSampleCountWhateverTheThreadsLateness)
{
    // Blocks taken every 10 ms from 1 s on; the reading thread sees them up to 150 ms late and
    // in bursts, which a stamp taken on arrival would turn into holes and overlaps.
    struct Case {
        const char* name;
        std::vector<std::int64_t> lateUs;
    };
    const std::vector<Case> cases {
        {"on time", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"a stall of 150 ms", {0, 0, 150000, 140000, 130000, 0, 0, 0}},
        {"jittery", {3000, 9000, 1000, 15000, 2000, 7000, 4000, 11000}},
        {"the first one late", {80000, 70000, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CaptureClock clock(kRate);
        std::vector<std::int64_t> stamps;
        for (std::size_t i = 0; i < c.lateUs.size(); ++i)
            stamps.push_back(clock.stamp(10, 1000000 + std::int64_t(i) * 10000 + c.lateUs[i]));
        // Once the earliest observation has been seen, every block follows its predecessor.
        for (std::size_t i = 3; i < stamps.size(); ++i)
            EXPECT_EQ(stamps[i] - stamps[i - 1], 10000) << c.name << " block " << i;
        // Where the earliest observation puts them: no observation can be early.
        const std::int64_t earliest = *std::min_element(c.lateUs.begin(), c.lateUs.end());
        EXPECT_EQ(stamps.back(), 1000000 + std::int64_t(stamps.size() - 1) * 10000 + earliest) << c.name;
    }
}

TEST(CaptureClock, AGapInTheSourceStaysAGapAndAnAnnouncedHoleToo)
{
    CaptureClock clock(kRate, 100000);
    std::int64_t at = 0;
    for (int i = 0; i < 20; ++i)
        at = clock.stamp(10, std::int64_t(i) * 10000);
    EXPECT_EQ(at, 190000);
    // The source lost 300 ms (the server dropped them): the next blocks were taken from 500 ms
    // on. Once a window has seen them, they are placed there, each later one following on.
    std::vector<std::int64_t> after;
    for (int i = 0; i < 30; ++i)
        after.push_back(clock.stamp(10, 500000 + std::int64_t(i) * 10000));
    EXPECT_EQ(after.back(), 500000 + 29 * 10000);
    for (std::size_t i = 15; i < after.size(); ++i)
        EXPECT_EQ(after[i] - after[i - 1], 10000);

    // A hole of 50 ms that the server announces moves the count on at once.
    clock.skip(50);
    EXPECT_EQ(clock.stamp(10, 500000 + 35 * 10000), 500000 + 35 * 10000);
}

TEST(CaptureClock, ASourceThatRunsSlowIsFollowedWindowByWindow)
{
    // The device delivers 999 frames a second of the monotonic clock: every block is taken
    // 10.01 ms after the one before, 10 ms more every 10 s.
    CaptureClock clock(kRate, 1000000);
    std::int64_t stamp = 0;
    std::int64_t observed = 0;
    for (int i = 0; i < 3000; ++i) {
        observed = std::int64_t(i) * 10010;
        stamp = clock.stamp(10, observed);
        if (i > 200)
            ASSERT_NEAR(double(stamp), double(observed), 2500.0) << "block " << i << ": within two windows' drift";
    }
}
