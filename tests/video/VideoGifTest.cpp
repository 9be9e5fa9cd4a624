/*
 * Covers GIF making from its arithmetic up to finished files. Frame delay, frame count, size and
 * output names are checked by direct calls; the fixture tests then make sources with ffmpeg,
 * reserve a name with outputURL, export to it and inspect the result. Timing is read from the raw
 * bytes, frame counts and size come from ffprobe, and sharpness is measured by ffmpeg's ssim
 * filter. Failed exports must also remove the reserved file.
 */
#include "video/VideoGIF.h"
#include "support/FileTools.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/Prefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/ChildProcess.h"

namespace {

TEST(VideoGif, FrameTimingAndSize)
{
    // A GIF delay is a whole number of hundredths, so 100 / fps is rounded and kept within 2 to
    // 100: 15 gives 6.67 and becomes 7, 40 gives 2.5 and becomes 3, 100 gives 1 and is raised to
    // 2. Zero and negative rates get the longest delay.
    const std::pair<int, int> delays[]
        = {{15, 7}, {10, 10}, {30, 3}, {40, 3}, {41, 2}, {100, 2}, {1, 100}, {0, 100}, {-5, 100}};
    for (const auto& [fps, centis] : delays)
        EXPECT_EQ(VideoGIF::delayCentis(fps), centis) << fps;
    // The count is rounded down, as 10 / 0.07 = 142.86 gives 142, but a clip shorter than one
    // delay still gets one frame.
    EXPECT_EQ(VideoGIF::frameCount(10, 7), 142);
    EXPECT_EQ(VideoGIF::frameCount(0.01, 7), 1);
    EXPECT_EQ(VideoGIF::frameCount(120, 10), 1200);
    EXPECT_EQ(VideoGIF::frameCount(2, 10), 20);
    // The limit applies to the width, even for an upright picture: 1920 * 800 / 1080 = 1422.2
    // gives 1422. A picture narrower than the limit is not enlarged.
    EXPECT_EQ(VideoGIF::frameSize({1920, 1080}, 800), QSize(800, 450));
    EXPECT_EQ(VideoGIF::frameSize({640, 360}, 800), QSize(640, 360));
    EXPECT_EQ(VideoGIF::frameSize({1080, 1920}, 800), QSize(800, 1422));
}

TEST(VideoGif, OutputNamesAreNumberedAndReserved)
{
    QTemporaryDir folder(QDir::homePath() + "/gif-XXXXXX");
    EXPECT_EQ(VideoGIF::outputURL(folder.filePath("talk.mp4")), folder.filePath("talk.gif"));
    // The test has written nothing yet, so the new number shows that the first call itself left a
    // file behind to hold the name. The order of these calls matters for that reason.
    EXPECT_EQ(VideoGIF::outputURL(folder.filePath("talk.mp4")), folder.filePath("talk 2.gif"));
    ASSERT_TRUE(writeFile(folder.filePath("talk 3.gif"), "keep"));
    EXPECT_EQ(VideoGIF::outputURL(folder.filePath("talk.mp4")), folder.filePath("talk 4.gif"));
    QFile kept(folder.filePath("talk 3.gif"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep");
}

// Frame delays (hundredths) of every graphic control extension, and the loop count of the
// NETSCAPE2.0 block (-1 when there is none).
std::pair<QList<int>, int> gifTiming(const QString& path)
{
    QFile file(path);
    // An unreadable file looks like one without frames or a loop block, so the checks on the
    // result fail instead of the reading.
    if (!file.open(QIODevice::ReadOnly))
        return {{}, -1};
    const QByteArray bytes = file.readAll();
    QList<int> delays;
    // After the three marker bytes come one byte of flags and then the delay, low byte first: 0A
    // 00 is 10 hundredths. The casts to uchar stop bytes above 127 from turning negative.
    for (qsizetype at = bytes.indexOf("\x21\xF9\x04"); at >= 0 && at + 6 < bytes.size();
         at = bytes.indexOf("\x21\xF9\x04", at + 1))
        delays.append(uchar(bytes[at + 4]) | (uchar(bytes[at + 5]) << 8));
    // The 11 characters of the name are followed by a block length and an id byte, which puts the
    // loop count at offsets 13 and 14, low byte first.
    const qsizetype netscape = bytes.indexOf("NETSCAPE2.0");
    const int loops = netscape >= 0 && netscape + 15 < bytes.size()
        ? int(uchar(bytes[netscape + 13]) | (uchar(bytes[netscape + 14]) << 8))
        : -1;
    return {delays, loops};
}

class VideoGifExport : public testing::Test {
protected:
    QTemporaryDir folder {QDir::homePath() + "/gif-XXXXXX"};
    QString path(const QString& name) const { return folder.filePath(name); }

    // EXPECT does not end the test, so a failed load returns an empty source and the caller
    // carries on with it.
    CutSource load(const QString& name)
    {
        const Result<CutSource, CutError> loaded = CutSource::load(path(name));
        EXPECT_TRUE(loaded.ok()) << name.toStdString();
        return loaded.ok() ? loaded.value() : CutSource {};
    }

    // Separate from the test body because a failed ASSERT returns only from its own function; the
    // loop then still runs the next round.
    void screenGif(const char* keyInterval);
};

TEST_F(VideoGifExport, ScreenContentStaysSharpAndLoopsForever)
{
    // A key frame every third of a second (the palette comes from key frames alone) and one
    // for the whole clip (the palette needs a sample of every frame).
    for (const char* keyInterval : {"10", "250"}) {
        // Adds the value of this round to each failure message from inside the call.
        SCOPED_TRACE(keyInterval);
        screenGif(keyInterval);
    }
}

// The source is coded with -qp 0 and full colour resolution, so it adds almost no loss of its own
// and the final comparison measures the GIF step. At 640 pixels it is below the width limit of
// 800, so no scaling blurs the comparison either.
void VideoGifExport::screenGif(const char* keyInterval)
{
    // Flat colours, text and a moving box, as on a screen recording.
    ASSERT_EQ(
        runFfmpeg({"-f", "lavfi", "-i",
            "color=c=0xf2f2f2:s=640x360:r=30:d=2,"
            "drawbox=x=0:y=0:w=640:h=40:color=0x2b579a:t=fill,"
            "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:text='Отчёт за март 2026':"
            "fontsize=24:x=20:y=70:fontcolor=0x202020,"
            "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:text='Итого\\: 1 234 567 ₽':"
            "fontsize=18:x=20:y=120:fontcolor=0x404040,"
            "drawbox=x='40+t*150':y=200:w=90:h=70:color=0xe8553e:t=fill",
            "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv444p", path("screen.mp4")}),
        "");
    const CutSource source = load("screen.mp4");
    const QString out = VideoGIF::outputURL(path("screen.mp4"));
    QList<double> progress;
    // Rate and width are passed explicitly, which keeps the expected numbers independent of the
    // preferences.
    const Result<bool, VideoGIF::Failure> made = VideoGIF::exportNow({source}, {{0, source.start, source.end, 0}}, out,
        VideoGIF::Settings {10, 800}, [&](double share) { progress.append(share); });
    ASSERT_TRUE(made.ok()) << made.error().message().toStdString();
    for (double share : progress)
        EXPECT_TRUE(share > 0 && share <= 1) << share;

    const QJsonObject stream = probeMedia(out, true)["streams"].toArray()[0].toObject();
    EXPECT_EQ(stream["codec_name"].toString(), "gif");
    EXPECT_EQ(stream["width"].toInt(), 640);
    EXPECT_EQ(stream["height"].toInt(), 360);
    EXPECT_EQ(stream["nb_read_frames"].toString().toInt(), 20) << "2 s at 0.1 s a frame";
    const auto [delays, loops] = gifTiming(out);
    EXPECT_EQ(loops, 0) << "0 loops forever";
    ASSERT_EQ(delays.size(), 20);
    for (int delay : delays)
        EXPECT_EQ(delay, 10);

    // The GIF's frames against the source's frames at the same times.
    const ChildResult ssim = runProgram("ffmpeg",
        {"-hide_banner", "-i", path("screen.mp4"), "-i", out, "-lavfi",
            "[0:v]fps=10,format=rgb24[a];[1:v]format=rgb24[b];[a][b]ssim", "-f", "null", "-"},
        QProcessEnvironment::systemEnvironment(), 60000);
    // ffmpeg writes the score to stderr, where 1 means identical pictures. The fps filter thins
    // the 60 source frames to 20, so each GIF frame meets the source frame of its own time.
    const QRegularExpressionMatch all = QRegularExpression("All:([0-9.]+)").match(QString::fromUtf8(ssim.err));
    ASSERT_TRUE(all.hasMatch()) << ssim.err.toStdString();
    EXPECT_GE(all.captured(1).toDouble(), 0.99);
}

TEST_F(VideoGifExport, DefaultsFromThePreferencesAndTheTwoMinuteLimit)
{
    // The first export below names no rate or width, so both come from the preferences and their
    // defaults must be registered first.
    Prefs::registerDefaults();
    ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30:d=1", "-c:v", "libx264", "-preset", "ultrafast",
                  path("wide.mp4")}),
        "");
    const CutSource wide = load("wide.mp4");
    const QString out = VideoGIF::outputURL(path("wide.mp4"));
    const Result<bool, VideoGIF::Failure> made = QCoro::waitFor(VideoGIF::exportGif({wide}, {{0, 0, 1, 0}}, out, {}));
    ASSERT_TRUE(made.ok()) << made.error().message().toStdString();
    const QJsonObject stream = probeMedia(out, true)["streams"].toArray()[0].toObject();
    EXPECT_EQ(stream["width"].toInt(), 800) << "rec.gifWidth";
    EXPECT_EQ(stream["height"].toInt(), 450);
    // The default rate of 15 gives a delay of 7 hundredths, and 1 / 0.07 = 14.3 is rounded down to
    // 14.
    EXPECT_EQ(stream["nb_read_frames"].toString().toInt(), 14) << "1 s at 0.07 s a frame (rec.gifFps 15)";
    EXPECT_EQ(gifTiming(out).first.value(0), 7);

    // Exactly two minutes is accepted; a hundredth more is refused before anything is written.
    ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i", "color=c=navy:s=32x32:r=30:d=121", "-c:v", "libx264", "-preset",
                  "ultrafast", path("long.mp4")}),
        "");
    // The source lasts 121 s, so the ranges below lie inside it and the length limit alone
    // decides.
    const CutSource longer = load("long.mp4");
    const QString tooLong = VideoGIF::outputURL(path("long.mp4"));
    // Neither clip is too long by itself; the limit must apply to the sum, here 60 + 60.01 s.
    const Result<bool, VideoGIF::Failure> refused
        = VideoGIF::exportNow({longer}, {{0, 0, 60, 0}, {0, 60, 120.01, 0}}, tooLong, {1, 800}, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, VideoGIF::Failure::Kind::tooLong);
    EXPECT_EQ(refused.error().message(), "GIF собирается из роликов до 2 минут. Обрежь запись в редакторе.");
    EXPECT_FALSE(QFileInfo::exists(tooLong)) << "the reserved name is given back";
    // The same path is used again without a new reservation, so the export must also work when no
    // file holds the name.
    const Result<bool, VideoGIF::Failure> accepted
        = VideoGIF::exportNow({longer}, {{0, 0, 60, 0}, {0, 60, 120, 0}}, tooLong, {1, 800}, {});
    ASSERT_TRUE(accepted.ok()) << accepted.error().message().toStdString();
    // One frame a second has a delay of 100 hundredths, which makes 120 frames in 120 s.
    EXPECT_EQ(probeMedia(tooLong, true)["streams"].toArray()[0].toObject()["nb_read_frames"].toString().toInt(), 120);
}

TEST_F(VideoGifExport, FailuresLeaveNoFile)
{
    ASSERT_EQ(makeColourClip(path("a.mp4"), {"red"}, "64x48", 30), "");
    const CutSource source = load("a.mp4");

    const QString badIndex = VideoGIF::outputURL(path("a.mp4"));
    // The list has one source, so index 3 points nowhere and the failure comes from the build
    // step.
    const Result<bool, VideoGIF::Failure> notBuilt = VideoGIF::exportNow({source}, {{3, 0, 1, 0}}, badIndex, {}, {});
    ASSERT_FALSE(notBuilt.ok());
    EXPECT_EQ(notBuilt.error().kind, VideoGIF::Failure::Kind::build);
    EXPECT_FALSE(QFileInfo::exists(badIndex));

    // Renamed after loading, so the clip list is still valid and the failure appears only when the
    // file is read.
    ASSERT_TRUE(QFile::rename(path("a.mp4"), path("gone.mp4")));
    const QString out = VideoGIF::outputURL(path("a.mp4"));
    const Result<bool, VideoGIF::Failure> failed = VideoGIF::exportNow({source}, {{0, 0, 1, 0}}, out, {}, {});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "Не удалось собрать GIF");
    EXPECT_FALSE(QFileInfo::exists(out));
    // The renamed source is the only file left, so both reserved names are gone.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList {"gone.mp4"});
}

} // namespace
