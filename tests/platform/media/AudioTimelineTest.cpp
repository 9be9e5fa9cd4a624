#include "platform/media/AudioTimeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// One channel at 1 kHz keeps the arithmetic readable: a frame is a millisecond.
constexpr int kRate = 1000;

std::vector<float> filled(int frames, float value)
{
    return std::vector<float>(std::size_t(frames), value);
}

} // namespace

TEST(AudioTimeline, SoundBeforeTheFirstPictureIsDroppedAndTheRestLandsAtItsStamp)
{
    AudioTimeline timeline(kRate, 1, 1);
    timeline.add(0, filled(10, 9.0f).data(), 10, 0); // before start(): nothing
    timeline.start(1000000);
    // 5 ms before time zero up to 5 ms after: only the last 5 frames remain.
    timeline.add(0, filled(10, 1.0f).data(), 10, 995000);
    // Stamped 60 ms in, past the tolerance for jitter: silence lies between.
    timeline.add(0, filled(10, 2.0f).data(), 10, 1060000);
    const auto block = timeline.take(70);
    ASSERT_TRUE(block);
    std::vector<float> expected(70, 0.0f);
    std::fill_n(expected.begin(), 5, 1.0f);
    std::fill_n(expected.begin() + 60, 10, 2.0f);
    EXPECT_EQ(*block, expected);
}

TEST(AudioTimeline, BlocksThatArriveBeforeTimeZeroLeaveTheRestAtItsStamp)
{
    // A capture running before the first picture hands over 10-ms blocks, the last ones
    // within the jitter tolerance of zero: each still lands where it was taken.
    AudioTimeline timeline(kRate, 1, 1);
    timeline.start(0);
    float value = 1;
    for (std::int64_t at = -55; at < 45; at += 10, ++value)
        timeline.add(0, filled(10, value).data(), 10, at * 1000);
    const auto block = timeline.take(40);
    ASSERT_TRUE(block);
    // The block stamped -5 ms (the sixth) covers the first 5 ms.
    std::vector<float> expected;
    for (int ms = 0; ms < 40; ++ms)
        expected.push_back(float(6 + (ms + 5) / 10));
    EXPECT_EQ(*block, expected);
}

TEST(AudioTimeline, JitterOfTheStampsDoesNotTearAContinuousSource)
{
    AudioTimeline timeline(kRate, 1, 1);
    timeline.start(0);
    timeline.add(0, filled(10, 1.0f).data(), 10, 0);
    // Stamped 3 ms late, within the tolerance: follows straight on.
    timeline.add(0, filled(10, 2.0f).data(), 10, 13000);
    // Stamped 200 ms late: a real hole, placed by its stamp.
    timeline.add(0, filled(10, 3.0f).data(), 10, 220000);
    const auto first = timeline.take(20);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, std::vector<float>({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
    const auto rest = timeline.take(210);
    ASSERT_TRUE(rest);
    EXPECT_EQ((*rest)[0], 0.0f);
    EXPECT_EQ((*rest)[199], 0.0f);
    EXPECT_EQ((*rest)[200], 3.0f);
    EXPECT_EQ((*rest)[209], 3.0f);
}

TEST(AudioTimeline, TwoSourcesAreMixedAndABlockWaitsForTheSlowerOne)
{
    AudioTimeline timeline(kRate, 1, 2, 100000);
    timeline.start(0);
    timeline.add(0, filled(20, 0.25f).data(), 20, 0);
    EXPECT_FALSE(timeline.take(10)) << "the second source has delivered nothing yet";
    timeline.add(1, filled(20, 0.5f).data(), 20, 0);
    const auto block = timeline.take(20);
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, filled(20, 0.75f));
}

TEST(AudioTimeline, AStalledOrRetiredSourceStopsHoldingBlocksBack)
{
    AudioTimeline stalled(kRate, 1, 2, 100000);
    stalled.start(0);
    stalled.add(0, filled(150, 1.0f).data(), 150, 0);
    // The first source is 150 ms ahead of a silent second one: 50 ms are given out.
    const auto block = stalled.take(50);
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, filled(50, 1.0f));
    EXPECT_FALSE(stalled.take(50));

    AudioTimeline retired(kRate, 1, 2, 100000);
    retired.start(0);
    retired.retire(1);
    retired.add(0, filled(20, 1.0f).data(), 20, 0);
    EXPECT_TRUE(retired.take(20));
}

TEST(AudioTimeline, TheEndIsPaddedWithSilence)
{
    AudioTimeline timeline(kRate, 2, 1);
    timeline.start(0);
    const std::vector<float> stereo = {0.1f, 0.2f, 0.1f, 0.2f};
    timeline.add(0, stereo.data(), 2, 0);
    EXPECT_FALSE(timeline.take(4));
    EXPECT_EQ(timeline.takeAnyway(4), std::vector<float>({0.1f, 0.2f, 0.1f, 0.2f, 0, 0, 0, 0}));
    EXPECT_EQ(timeline.position(), 4);
}
