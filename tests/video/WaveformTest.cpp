/*
 * Checks how sound is reduced to one peak for every 10 ms, on files whose loud and silent parts
 * are known in advance. Each test makes its audio with ffmpeg, gets the stream list by opening the
 * file, and passes both to load, which is awaited, or to read, which returns directly.
 */
#include "video/Waveform.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class WaveformTest : public testing::Test {
protected:
    QTemporaryDir folder {QDir::homePath() + "/wave-XXXXXX"};
    QString path(const QString& name) const { return folder.filePath(name); }

    QList<MediaStream> audioOf(const QString& name)
    {
        const Result<MediaSourceInfo, MediaError> info = MediaSource::open(path(name));
        EXPECT_TRUE(info.ok());
        return info.ok() ? info.value().audio : QList<MediaStream> {};
    }
};

// The range excludes to and must not be empty, because the result of max_element is dereferenced.
float maxOf(const std::vector<float>& peaks, size_t from, size_t to)
{
    return *std::max_element(peaks.begin() + qsizetype(from), peaks.begin() + qsizetype(to));
}

TEST_F(WaveformTest, APeakEveryTenMillisecondsShapedLikeTheSound)
{
    // 1 s of a 0.9 sine, then 2 s of silence.
    ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i", "aevalsrc='if(lt(t,1),0.9*sin(2*PI*440*t),0)':s=48000:d=3", "-c:a", "aac",
                  "-b:a", "192k", path("half.m4a")}),
        "");
    const std::vector<float> peaks = QCoro::waitFor(Waveform::load(path("half.m4a"), audioOf("half.m4a")));
    ASSERT_EQ(peaks.size(), 300u) << "100 a second";
    // Each 10 ms holds 4.4 periods of the 440 Hz tone, so every peak comes near 0.9. The peaks
    // next to the edges are skipped, as the coder blurs them.
    EXPECT_GT(*std::min_element(peaks.begin() + 2, peaks.begin() + 98), 0.8f);
    EXPECT_LT(maxOf(peaks, 0, 100), 1.0f);
    EXPECT_LT(maxOf(peaks, 105, 300), 0.01f);
}

TEST_F(WaveformTest, TracksAreMixedSoEitherOneRaisesThePeak)
{
    // Track one is loud in the first second, track two in the second.
    ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i", "aevalsrc='if(lt(t,1),0.5*sin(2*PI*300*t),0)':s=48000:d=2", "-f", "lavfi",
                  "-i", "aevalsrc='if(gte(t,1),0.5*sin(2*PI*500*t),0)':s=48000:d=2", "-map", "0:a", "-map", "1:a",
                  "-c:a", "aac", path("two.m4a")}),
        "");
    const std::vector<float> peaks = Waveform::read(path("two.m4a"), audioOf("two.m4a"));
    ASSERT_EQ(peaks.size(), 200u);
    // The minimum makes every peak count: with only one track read, one of the two halves would be
    // near zero.
    EXPECT_GT(*std::min_element(peaks.begin() + 5, peaks.begin() + 95), 0.4f);
    EXPECT_GT(*std::min_element(peaks.begin() + 105, peaks.begin() + 195), 0.4f);
}

TEST_F(WaveformTest, NothingToReadGivesNoPeaks)
{
    // The folder is new, so half.m4a does not exist here; the empty stream list must be enough to
    // give no peaks.
    EXPECT_TRUE(QCoro::waitFor(Waveform::load(path("half.m4a"), {})).empty());
    EXPECT_TRUE(Waveform::read(path("missing.m4a"), {MediaStream {0, 0, 1}}).empty());
}

} // namespace
