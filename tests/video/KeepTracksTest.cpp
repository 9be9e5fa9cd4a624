#include "support/ChildProcess.h"
#include "support/FileTools.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"
#include "video/VideoCut.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ffmpeg's checksum of every stream's packets, one line per stream.
QStringList streamHashes(const QString& path)
{
    const ChildResult result = runProgram("ffmpeg",
        {"-hide_banner", "-loglevel", "error", "-i", path, "-map", "0", "-c", "copy", "-f", "streamhash", "-hash",
            "md5", "-"},
        QProcessEnvironment::systemEnvironment());
    return QString::fromUtf8(result.out).split('\n', Qt::SkipEmptyParts);
}

class KeepTracksTest : public testing::Test {
protected:
    QTemporaryDir folder {QDir::homePath() + "/keep-XXXXXX"};
    QString path(const QString& name) const { return folder.filePath(name); }

    // A recording segment as the recorder writes it: H.264 picture and AAC sound.
    void segment(const QString& name, const QString& size, int toneHz, double seconds = 1)
    {
        ASSERT_EQ(
            runFfmpeg({"-f", "lavfi", "-i", QString("testsrc2=s=%1:r=30:d=%2").arg(size).arg(seconds), "-f", "lavfi",
                "-i", QString("sine=f=%1:d=%2:sample_rate=48000").arg(toneHz).arg(seconds), "-c:v", "libx264",
                "-preset", "ultrafast", "-g", "30", "-bf", "2", "-c:a", "aac", "-ac", "2", path(name)}),
            "");
    }

    CutSource load(const QString& name)
    {
        const Result<CutSource, CutError> loaded = CutSource::load(path(name));
        EXPECT_TRUE(loaded.ok()) << name.toStdString();
        return loaded.ok() ? loaded.value() : CutSource {};
    }
};

TEST_F(KeepTracksTest, OneVideoAndTwoSoundsAreCopiedPacketForPacket)
{
    ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=2", "-f", "lavfi", "-i", "sine=f=440:d=2",
                  "-f", "lavfi", "-i", "sine=f=880:d=2", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "libx264",
                  "-preset", "ultrafast", "-c:a", "aac", path("three.mp4")}),
        "");
    const QList<RemuxTrack> tracks {
        {{{path("three.mp4"), 0, 0}}}, {{{path("three.mp4"), 1, 0}}}, {{{path("three.mp4"), 2, 0}}}};
    ASSERT_TRUE(MediaRemuxer::tracksMatch(tracks));
    const Result<bool, CutError> copied = QCoro::waitFor(VideoCut::exportKeepingTracksLater(tracks, path("copy.mp4")));
    ASSERT_TRUE(copied.ok()) << copied.error().message().toStdString();
    const QStringList original = streamHashes(path("three.mp4"));
    ASSERT_EQ(original.size(), 3);
    EXPECT_EQ(streamHashes(path("copy.mp4")), original);
}

TEST_F(KeepTracksTest, SegmentsJoinWithoutTheSoundSlippingBehind)
{
    segment("part1.mp4", "320x240", 300);
    segment("part2.mp4", "320x240", 500);
    segment("part3.mp4", "320x240", 700);
    const std::optional<QList<RemuxTrack>> tracks
        = VideoCut::joinedTracks({load("part1.mp4"), load("part2.mp4"), load("part3.mp4")});
    ASSERT_TRUE(tracks);
    ASSERT_EQ(tracks->size(), 2);
    const Result<bool, CutError> joined = VideoCut::exportKeepingTracks(*tracks, path("joined.mp4"));
    ASSERT_TRUE(joined.ok()) << joined.error().message().toStdString();

    const QJsonArray streams = probeMedia(path("joined.mp4"), true)["streams"].toArray();
    ASSERT_EQ(streams.size(), 2);
    EXPECT_EQ(streams[0].toObject()["nb_read_frames"].toString().toInt(), 90);
    const double video = streams[0].toObject()["duration"].toString().toDouble();
    const double audio = streams[1].toObject()["duration"].toString().toDouble();
    EXPECT_NEAR(video, 3.0, 1.0 / 30 + 1e-6);
    // Each piece's priming block kept would add 1024 samples (21 ms) per join.
    EXPECT_NEAR(audio, 3.0, 0.011);
    // Every second holds its segment's tone (the sine filter plays at 1/8 of full scale):
    // no piece went missing at a join.
    for (const double at : {0.2, 1.2, 2.2})
        EXPECT_GT(rms(samplesBetween(path("joined.mp4"), at, at + 0.6)), 0.08) << at;
}

TEST_F(KeepTracksTest, ARecordingAndItsMicrophoneEachAtItsOwnStart)
{
    segment("screen.mp4", "320x240", 300, 2);
    ASSERT_EQ(
        runFfmpeg({"-f", "lavfi", "-i", "sine=f=1000:d=1.5:sample_rate=48000", "-c:a", "aac", path("mic.m4a")}), "");
    const CutSource screen = load("screen.mp4");
    QList<RemuxTrack> tracks = *VideoCut::joinedTracks({screen});
    tracks.append(RemuxTrack {{{path("mic.m4a"), 0, 0.5}}});
    const Result<bool, CutError> merged = VideoCut::exportKeepingTracks(tracks, path("merged.mp4"));
    ASSERT_TRUE(merged.ok()) << merged.error().message().toStdString();
    const QJsonArray streams = probeMedia(path("merged.mp4"))["streams"].toArray();
    ASSERT_EQ(streams.size(), 3);
    EXPECT_EQ(streams[2].toObject()["codec_name"].toString(), "aac");
    EXPECT_NEAR(streams[2].toObject()["start_time"].toString().toDouble(), 0.5, 0.025);
}

TEST_F(KeepTracksTest, AFragmentedFileCopiedWithItsIndexStartsEveryStreamAtItsOwnStart)
{
    // A fragmented file states no start times: its streams start where their first packets
    // lie (the picture after its reordering delay), and the copy starts each at zero.
    ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=1", "-f", "lavfi", "-i",
                  "sine=f=440:d=1:sample_rate=48000", "-c:v", "libx264", "-preset", "ultrafast", "-bf", "2", "-c:a",
                  "aac", "-movflags", "+frag_keyframe+empty_moov+default_base_moof", path("fragmented.mp4")}),
        "");
    const QList<RemuxTrack> tracks {{{{path("fragmented.mp4"), 0, 0}}}, {{{path("fragmented.mp4"), 1, 0}}}};
    const Result<bool, MediaError> copied = MediaRemuxer::write(tracks, path("indexed.mp4"));
    ASSERT_TRUE(copied.ok()) << copied.error().reason.toStdString();
    const QJsonArray streams = probeMedia(path("indexed.mp4"))["streams"].toArray();
    ASSERT_EQ(streams.size(), 2);
    for (const QJsonValue& stream : streams)
        EXPECT_NEAR(stream.toObject()["start_time"].toString().toDouble(), 0.0, 0.001)
            << stream.toObject()["codec_type"].toString().toStdString();
}

TEST_F(KeepTracksTest, APictureTrackThatLastsToTheEndMeetsTheSoundsEnd)
{
    // A recording segment's sound runs on to the end of its last whole block, past the last
    // picture: the copy keeps that picture on until the sound ends, so the next segment joins
    // on where both end.
    ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=1", "-f", "lavfi", "-i",
                  "sine=f=440:d=1.05:sample_rate=48000", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                  path("longer-sound.mp4")}),
        "");
    QList<RemuxTrack> tracks {{{{path("longer-sound.mp4"), 0, 0}}}, {{{path("longer-sound.mp4"), 1, 0}}}};
    tracks[0].lastsToTheEnd = true;
    const Result<bool, MediaError> copied = MediaRemuxer::write(tracks, path("together.mp4"));
    ASSERT_TRUE(copied.ok()) << copied.error().reason.toStdString();
    const QJsonArray streams = probeMedia(path("together.mp4"), true)["streams"].toArray();
    ASSERT_EQ(streams.size(), 2);
    EXPECT_EQ(streams[0].toObject()["nb_read_frames"].toString().toInt(), 30);
    const double audio = streams[1].toObject()["duration"].toString().toDouble();
    EXPECT_GT(audio, 1.04);
    EXPECT_NEAR(streams[0].toObject()["duration"].toString().toDouble(), audio, 0.001);
}

TEST_F(KeepTracksTest, MismatchedSegmentsAreRefusedAndLeaveNoFile)
{
    segment("small.mp4", "320x240", 300);
    segment("large.mp4", "640x480", 300); // the window was resized between two segments
    ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=1", "-c:v", "libx264", "-preset", "ultrafast",
                  "-g", "30", "-bf", "2", path("mute.mp4")}),
        "");
    const std::optional<QList<RemuxTrack>> resized = VideoCut::joinedTracks({load("small.mp4"), load("large.mp4")});
    ASSERT_TRUE(resized);
    EXPECT_FALSE(MediaRemuxer::tracksMatch(*resized));
    const Result<bool, CutError> refused = VideoCut::exportKeepingTracks(*resized, path("out.mp4"));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().message().startsWith("Не удалось собрать ролик: "));
    EXPECT_FALSE(QFileInfo::exists(path("out.mp4")));
    EXPECT_FALSE(VideoCut::joinedTracks({load("small.mp4"), load("mute.mp4")})) << "a sound track is missing";

    ASSERT_TRUE(writeFile(path("taken.mp4"), "keep"));
    const Result<bool, CutError> taken
        = VideoCut::exportKeepingTracks(*VideoCut::joinedTracks({load("small.mp4")}), path("taken.mp4"));
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(QFileInfo(path("taken.mp4")).size(), 4);
}

} // namespace
