#include "video/GainCurve.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

QList<AudioTapBuffer> planar(std::vector<float>& left, std::vector<float>& right)
{
    return {{left.data(), 1, qsizetype(left.size() * sizeof(float))},
        {right.data(), 1, qsizetype(right.size() * sizeof(float))}};
}

TEST(GainCurve, ScalesFloatFramesPartByPartAtTheFrameOfTheBorder)
{
    // 44.1 kHz, [0, 2) halved, [2, 4) unchanged: the change falls on frame 88200.
    GainCurve curve({{0, 2, 0.5f}, {2, 4, 1.0f}});
    curve.prepare(44100, true);
    std::vector<float> left(44100 * 5, 0.8f);
    std::vector<float> right(44100 * 5, -0.8f);
    curve.process(planar(left, right), int(left.size()), 0.0);
    EXPECT_FLOAT_EQ(left[0], 0.4f);
    EXPECT_FLOAT_EQ(right[88199], -0.4f);
    EXPECT_FLOAT_EQ(left[88199], 0.4f);
    EXPECT_FLOAT_EQ(left[88200], 0.8f);
    EXPECT_FLOAT_EQ(right[88200], -0.8f);
    EXPECT_FLOAT_EQ(left.back(), 0.8f) << "after the last part: gain 1";
}

TEST(GainCurve, BorderInsideABufferUsesTheFirstFrameAtOrAfterIt)
{
    // 1000 frames a second; a buffer from 0.5 s crossing the border at 0.5035 s.
    GainCurve curve({{0, 0.5035, 1.0f}, {0.5035, 10, 0.0f}});
    curve.prepare(1000, true);
    std::vector<float> left(10, 1.0f);
    std::vector<float> right(10, 1.0f);
    curve.process(planar(left, right), 10, 0.5);
    // Frame k is at 0.5 + k / 1000: the first at or after 0.5035 is k = 4.
    EXPECT_EQ(left[3], 1.0f);
    EXPECT_EQ(left[4], 0.0f);
    EXPECT_EQ(right[9], 0.0f);
}

TEST(GainCurve, GainsAboveOneAreHeldWithinFullScaleAndZeroIsSilence)
{
    GainCurve curve({{0, 1, 2.0f}, {1, 2, 0.0f}});
    curve.prepare(4, true);
    // Interleaved stereo: one buffer, two channels, 8 frames = 2 s.
    std::vector<float> interleaved {
        0.3f, -0.3f, 0.7f, -0.7f, 0.5f, 0.1f, -0.6f, 0.2f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f};
    curve.process({{interleaved.data(), 2, qsizetype(interleaved.size() * sizeof(float))}}, 8, 0.0);
    const std::vector<float> expected {0.6f, -0.6f, 1.0f, -1.0f, 1.0f, 0.2f, -1.0f, 0.4f, 0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(interleaved[i], expected[i]) << i;
}

TEST(GainCurve, IntegerStreamsPassUnchanged)
{
    GainCurve curve({{0, 10, 0.5f}});
    curve.prepare(48000, false);
    std::vector<float> left(480, 0.8f);
    std::vector<float> right(480, 0.8f);
    curve.process(planar(left, right), 480, 0.0);
    EXPECT_EQ(left[0], 0.8f);
    EXPECT_EQ(right[479], 0.8f);
}

TEST(GainCurve, ABufferWithoutATimeFollowsThePreviousOne)
{
    GainCurve curve({{0.0105, 1, 0.5f}});
    curve.prepare(1000, true);
    std::vector<float> first(8, 1.0f);
    std::vector<float> firstRight(8, 1.0f);
    curve.process(planar(first, firstRight), 8, 0.0);
    EXPECT_EQ(first[7], 1.0f) << "before the first part: gain 1";
    std::vector<float> second(4, 1.0f);
    std::vector<float> secondRight(4, 1.0f);
    curve.process(planar(second, secondRight), 4, std::nullopt); // continues at 0.008 s
    EXPECT_EQ(second[2], 1.0f);
    EXPECT_EQ(second[3], 0.5f);
}

TEST(GainCurve, ChangesSoundOnlyWhenSomeGainIsNotOne)
{
    EXPECT_FALSE(GainCurve({}).changesSound());
    EXPECT_FALSE(GainCurve({{0, 1, 1.0f}, {1, 2, 1.0f}}).changesSound());
    EXPECT_TRUE(GainCurve({{0, 1, 1.0f}, {1, 2, 0.0f}}).changesSound());
    EXPECT_TRUE(GainCurve({{0, 1, std::numeric_limits<float>::quiet_NaN()}}).changesSound());
}

} // namespace
