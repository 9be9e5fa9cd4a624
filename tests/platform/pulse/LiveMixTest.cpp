#include "platform/pulse/LiveMix.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One channel at 1 kHz: a frame is a millisecond, and the mix hands out blocks of 10 frames.
constexpr int kRate = 1000;

struct Collected {
    std::vector<float> samples;
    std::vector<std::int64_t> stamps;
    LiveMix::Out out()
    {
        return [this](const float* s, int frames, std::int64_t firstUs) {
            stamps.push_back(firstUs);
            samples.insert(samples.end(), s, s + frames);
        };
    }
};

std::vector<float> filled(int frames, float value)
{
    return std::vector<float>(std::size_t(frames), value);
}

} // namespace

TEST(LiveMix, StreamsAreAddedAtTheirStampsAndSilenceFillsTheRestWithoutASeam)
{
    Collected got;
    LiveMix mix(kRate, 1, 1000000, got.out(), 200000, 20000);
    mix.add(1, filled(30, 1.0f).data(), 30, 1000000);
    mix.add(2, filled(20, 2.0f).data(), 20, 1010000);
    // A stream's next block 2 ms off its predecessor's end follows on without a seam.
    mix.add(1, filled(20, 1.0f).data(), 20, 1032000);
    mix.pump(1100000);
    // Complete up to the slower stream's end (30 ms); the margin holds nothing back here.
    ASSERT_EQ(got.samples.size(), 30u);
    EXPECT_EQ(got.samples[5], 1.0f);
    EXPECT_EQ(got.samples[15], 3.0f);
    EXPECT_EQ(got.samples[29], 3.0f);
    // Stream 2 ends; stream 1 goes on to 50 ms; then nothing plays: silence up to the margin.
    mix.remove(2);
    mix.pump(1100000);
    ASSERT_EQ(got.samples.size(), 50u);
    EXPECT_EQ(got.samples[49], 1.0f);
    mix.remove(1);
    mix.pump(1100000);
    ASSERT_EQ(got.samples.size(), 80u);
    EXPECT_EQ(got.samples[79], 0.0f);
    // The stamps run on from the origin, a block apart.
    for (std::size_t i = 0; i < got.stamps.size(); ++i)
        EXPECT_EQ(got.stamps[i], 1000000 + std::int64_t(i) * 10000);
}

TEST(LiveMix, AStalledStreamHoldsTheMixBackNoLongerThanTheLongestDelay)
{
    Collected got;
    LiveMix mix(kRate, 1, 0, got.out(), 200000, 20000);
    mix.add(1, filled(10, 1.0f).data(), 10, 0);
    mix.add(2, filled(500, 2.0f).data(), 500, 0);
    mix.pump(500000);
    // Stream 1 stopped delivering at 10 ms: the mix waits for it up to 200 ms back from now.
    EXPECT_EQ(got.samples.size(), 300u);
    // Its sound arriving for moments already handed out is dropped; the rest lands.
    mix.add(1, filled(400, 1.0f).data(), 400, 10000);
    mix.pump(500000);
    ASSERT_EQ(got.samples.size(), 410u);
    EXPECT_EQ(got.samples[299], 2.0f);
    EXPECT_EQ(got.samples[300], 3.0f);
    // The end: all that was delivered goes out, the last block shorter.
    mix.add(2, filled(15, 2.0f).data(), 15, 500000);
    mix.flush(520000);
    EXPECT_EQ(got.samples.size(), 515u);
}

TEST(LiveMix, AStreamJustOpenedIsWaitedForSoItsFirstSoundFindsItsPlace)
{
    Collected got;
    LiveMix mix(kRate, 1, 0, got.out(), 200000, 20000);
    // Nothing plays: silence goes out up to the margin.
    mix.pump(100000);
    ASSERT_EQ(got.samples.size(), 80u);
    // A program starts playing at 100 ms; its first sound, taken from then on, arrives 120 ms
    // later, further back than the margin.
    mix.expect(1, 100000);
    mix.pump(220000);
    EXPECT_EQ(got.samples.size(), 100u) << "held at the moment the stream was opened";
    mix.add(1, filled(120, 1.0f).data(), 120, 100000);
    mix.pump(220000);
    ASSERT_EQ(got.samples.size(), 200u) << "the margin still holds the last 20 ms";
    EXPECT_EQ(got.samples[99], 0.0f);
    EXPECT_EQ(got.samples[100], 1.0f);
    EXPECT_EQ(got.samples[199], 1.0f);
}
