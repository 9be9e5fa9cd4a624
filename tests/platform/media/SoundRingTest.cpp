#include "platform/media/SoundRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Mono ramps make every sample tell its timeline frame: left = frame, right = -frame.
void putRamp(SoundRing& ring, quint64 run, qint64 from, int frames)
{
    std::vector<float> left(static_cast<size_t>(frames));
    std::vector<float> right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        left[size_t(i)] = float(from + i);
        right[size_t(i)] = -float(from + i);
    }
    ring.put(run, from, left.data(), right.data(), frames);
}

std::vector<float> takeLeft(SoundRing& ring, int frames, quint64 order = 1)
{
    std::vector<float> interleaved(size_t(2 * frames));
    ring.take(order, interleaved.data(), frames);
    std::vector<float> left;
    for (int i = 0; i < frames; ++i)
        left.push_back(interleaved[size_t(2 * i)]);
    return left;
}

TEST(SoundRing, SilenceBeforeTheFirstSoundMovesNothing)
{
    SoundRing ring;
    ring.restart(1, 1000, std::make_shared<MediaComposition>());
    EXPECT_EQ(takeLeft(ring, 3), (std::vector<float> {0, 0, 0}));
    EXPECT_EQ(ring.timelineFrame(3), std::nullopt) << "the clock waits for the sound";
    const SoundRing::Want want = ring.want(100, 4);
    EXPECT_EQ(want.from, 1000);
    EXPECT_EQ(want.frames, 4);
    putRamp(ring, want.run, want.from, 4);
    EXPECT_EQ(takeLeft(ring, 4), (std::vector<float> {1000, 1001, 1002, 1003}));
    EXPECT_EQ(ring.handedOver(), 7);
    EXPECT_EQ(ring.timelineFrame(3), std::nullopt) << "the lead-in is not timeline";
    EXPECT_EQ(ring.timelineFrame(4), 1001);
    EXPECT_EQ(ring.timelineFrame(7), 1004);
    EXPECT_EQ(ring.starvedFrames(), 0);
}

// Once playing, a gap is silence at its own frames, and sound that comes after its time is
// dropped: what follows is never shifted.
TEST(SoundRing, AStarvedDeviceSkipsTheSoundAheadToItsCursor)
{
    SoundRing ring;
    ring.restart(1, 0, std::make_shared<MediaComposition>());
    SoundRing::Want want = ring.want(8, 4);
    putRamp(ring, want.run, 0, 4);
    EXPECT_EQ(takeLeft(ring, 6), (std::vector<float> {0, 1, 2, 3, 0, 0}));
    EXPECT_EQ(ring.starvedFrames(), 2);
    want = ring.want(8, 4);
    EXPECT_EQ(want.from, 6) << "mixing starts again where the device is";
    // A chunk that was already on its way for frame 4 is late for its first two frames.
    putRamp(ring, want.run, 4, 4);
    EXPECT_EQ(takeLeft(ring, 3), (std::vector<float> {6, 7, 0}));
    EXPECT_EQ(ring.timelineFrame(ring.handedOver()), 9) << "no lead-in: device frame n ends timeline frame n";
}

// Sound joining a picture that already runs: the device's first frame is the join's frame, so
// while the mixer starts the cursor moves on in silence (no lead-in holds the sound back behind
// the picture), and that silence is not a gap.
TEST(SoundRing, AJoinRunsFromItsFirstFrameWhetherSoundIsQueuedOrNot)
{
    SoundRing ring;
    ring.restart(1, 0, std::make_shared<MediaComposition>());
    ASSERT_TRUE(ring.join(1, 1000));
    EXPECT_FALSE(ring.join(2, 1000)) << "an order that is over joins nothing";
    const SoundRing::Want want = ring.want(100, 4);
    EXPECT_EQ(want.from, 1000);
    EXPECT_EQ(takeLeft(ring, 3), (std::vector<float> {0, 0, 0}));
    EXPECT_EQ(ring.timelineFrame(3), 1003) << "the silence was timeline";
    EXPECT_EQ(ring.starvedFrames(), 0);
    // The chunk asked for frame 1000 comes late for its first three frames.
    putRamp(ring, want.run, want.from, 4);
    EXPECT_EQ(takeLeft(ring, 2), (std::vector<float> {1003, 0}));
    EXPECT_EQ(ring.starvedFrames(), 1);
    EXPECT_EQ(ring.timelineFrame(ring.handedOver()), 1005);
}

TEST(SoundRing, MixesOnlyAsFarAheadAsAskedAndDropsAnOldRun)
{
    SoundRing ring;
    const auto item = std::make_shared<MediaComposition>();
    ring.restart(1, 0, item);
    const SoundRing::Want first = ring.want(8, 4);
    EXPECT_EQ(first.item, item);
    putRamp(ring, first.run, 0, 4);
    putRamp(ring, first.run, 4, 4);
    EXPECT_EQ(ring.want(8, 4).frames, 0) << "eight frames ahead is enough";
    takeLeft(ring, 1);
    EXPECT_EQ(ring.want(8, 4).from, 8);

    EXPECT_TRUE(ring.restart(1, 480));
    const SoundRing::Want second = ring.want(8, 4);
    EXPECT_NE(second.run, first.run);
    EXPECT_EQ(second.item, item) << "the same item goes on";
    putRamp(ring, first.run, 8, 4);
    EXPECT_EQ(ring.want(8, 4).from, 480) << "a chunk of the old run is not queued";
    putRamp(ring, second.run, 480, 4);
    EXPECT_EQ(takeLeft(ring, 2), (std::vector<float> {480, 481}));
}

// The player moves on without waiting for the device: a stream still playing for an order that
// is over takes silence and moves nothing, and cannot restart the new order's run.
TEST(SoundRing, AnOrderThatIsOverTakesNothingAndRestartsNothing)
{
    SoundRing ring;
    const auto item = std::make_shared<MediaComposition>();
    ring.restart(1, 0, item);
    ring.restart(2, 4800, item);
    const SoundRing::Want want = ring.want(8, 4);
    EXPECT_EQ(want.from, 4800);
    putRamp(ring, want.run, 4800, 4);
    EXPECT_EQ(takeLeft(ring, 2, 1), (std::vector<float> {0, 0})) << "the old stream gets silence";
    EXPECT_EQ(ring.handedOver(), 0) << "and moves nothing";
    EXPECT_FALSE(ring.restart(1, 96000));
    EXPECT_EQ(takeLeft(ring, 3, 2), (std::vector<float> {4800, 4801, 4802})) << "the new run is whole";
    EXPECT_TRUE(ring.restart(2, 9600));
    EXPECT_EQ(ring.want(8, 4).from, 9600);
}

} // namespace
