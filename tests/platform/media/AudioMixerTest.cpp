#include "platform/media/AudioMixer.h"
#include "platform/media/AudioReader.h"
#include "platform/media/MediaSource.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

double rmsOf(const std::vector<float>& samples, size_t from, size_t to)
{
    return rms(std::vector<float>(samples.begin() + qsizetype(from), samples.begin() + qsizetype(to)));
}

class AudioTest : public testing::Test {
protected:
    QTemporaryDir folder {QDir::homePath() + "/audio-XXXXXX"};
    QString path(const QString& name) const { return folder.filePath(name); }

    // A 1 kHz tone at `amplitude` for `toneSec`, then silence up to `totalSec`, 44.1 kHz stereo AAC.
    void makeTone(const QString& name, double amplitude, double toneSec, double totalSec)
    {
        const QString expression = QStringLiteral("if(lt(t,%1),%2*sin(2*PI*1000*t),0)").arg(toneSec).arg(amplitude);
        ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i",
                      QStringLiteral("aevalsrc='%1|%1':s=44100:d=%2").arg(expression).arg(totalSec), "-c:a", "aac",
                      "-b:a", "192k", path(name)}),
            "");
    }
};

TEST_F(AudioTest, ReaderGivesMonoAtTheRateAskedOverARange)
{
    makeTone("half.m4a", 0.5, 1, 2);
    const Result<std::vector<float>, MediaError> all = AudioReader::readMono(path("half.m4a"), -1, 16000, 0, -1);
    ASSERT_TRUE(all.ok()) << all.error().reason.toStdString();
    EXPECT_NEAR(double(all.value().size()), 32000, 100);
    EXPECT_NEAR(rmsOf(all.value(), 1600, 14400), 0.5 / std::sqrt(2.0), 0.02);
    EXPECT_LT(rmsOf(all.value(), 17600, 30400), 0.002);

    const Result<std::vector<float>, MediaError> middle = AudioReader::readMono(path("half.m4a"), -1, 8000, 0.5, 1.5);
    ASSERT_TRUE(middle.ok());
    ASSERT_EQ(middle.value().size(), 8000u);
    EXPECT_NEAR(rmsOf(middle.value(), 400, 3600), 0.5 / std::sqrt(2.0), 0.02);
    EXPECT_LT(rmsOf(middle.value(), 4400, 7600), 0.002) << "the range starts where it was asked to";
}

TEST_F(AudioTest, ReaderFailuresAndCancel)
{
    makeTone("tone.m4a", 0.5, 1, 1);
    ASSERT_EQ(
        runFfmpeg({"-f", "lavfi", "-i", "testsrc2=d=1", "-c:v", "libx264", "-preset", "ultrafast", path("mute.mp4")}),
        "");
    std::stop_source stop;
    stop.request_stop();
    const Result<std::vector<float>, MediaError> cancelled
        = AudioReader::readMono(path("tone.m4a"), -1, 16000, 0, -1, stop.get_token());
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.error().isCancelled());
    const Result<std::vector<float>, MediaError> mute = AudioReader::readMono(path("mute.mp4"), -1, 16000, 0, -1);
    ASSERT_FALSE(mute.ok());
    EXPECT_EQ(mute.error().reason, "в файле нет звука");
    const Result<std::vector<float>, MediaError> missing = AudioReader::readMono(path("none.m4a"), -1, 16000, 0, -1);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().reason, "файл не найден");
}

TEST_F(AudioTest, MixerPlacesPiecesAndSumsTracks)
{
    makeTone("tone.m4a", 0.25, 1, 1);
    const Result<MediaSourceInfo, MediaError> info = MediaSource::open(path("tone.m4a"));
    ASSERT_TRUE(info.ok());
    const int stream = info.value().audio.value(0).index;
    MediaComposition composition;
    composition.sources = {CompositionSource {path("tone.m4a"), -1, 0, {}}};
    // Track 0 plays the tone over [0, 1); track 1 plays it again over [0.5, 1.5): a whole
    // number of periods later, so the two add up in phase where they overlap.
    composition.audio = {CompositionAudioTrack {{CompositionPiece {0, stream, 0, 0, 600}}, nullptr},
        CompositionAudioTrack {{CompositionPiece {0, stream, 300, 0, 600}}, nullptr}};
    composition.durationTicks = 1200;
    AudioMixer mixer(composition);
    std::vector<float> left(96000);
    std::vector<float> right(96000);
    for (int at = 0; at < 96000; at += 1000) // in blocks, as a player pulls it
        ASSERT_TRUE(mixer.mix(left.data() + at, right.data() + at, 1000).ok());
    const double one = 0.25 / std::sqrt(2.0);
    EXPECT_NEAR(rmsOf(left, 2400, 21600), one, 0.01);
    EXPECT_NEAR(rmsOf(left, 26400, 45600), 2 * one, 0.02);
    EXPECT_NEAR(rmsOf(right, 50400, 69600), one, 0.01);
    EXPECT_LT(rmsOf(left, 74400, 93600), 0.002);

    mixer.seek(900); // 1.5 s
    std::vector<float> again(4800);
    std::vector<float> againRight(4800);
    ASSERT_TRUE(mixer.mix(again.data(), againRight.data(), 4800).ok());
    EXPECT_EQ(mixer.position(), 72000 + 4800);
    EXPECT_LT(rms(again), 0.002);
}

} // namespace
