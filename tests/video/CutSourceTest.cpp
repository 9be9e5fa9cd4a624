#include "video/CutSource.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class CutSourceTest : public testing::Test {
protected:
    QTemporaryDir folder {QDir::homePath() + "/sources-XXXXXX"};
    QString path(const QString& name) const { return folder.filePath(name); }
};

TEST_F(CutSourceTest, LoadsPictureSoundAndTiming)
{
    ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=2", "-f", "lavfi", "-i", "sine=f=440:d=2",
                  "-f", "lavfi", "-i", "sine=f=880:d=2", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "libx264",
                  "-preset", "ultrafast", "-c:a", "aac", path("two.mp4")}),
        "");
    const Result<CutSource, CutError> loaded = CutSource::load(path("two.mp4"));
    ASSERT_TRUE(loaded.ok()) << loaded.error().message().toStdString();
    const CutSource& source = loaded.value();
    EXPECT_EQ(source.url, path("two.mp4"));
    EXPECT_EQ(source.size, QSize(320, 240));
    EXPECT_FLOAT_EQ(source.fps, 25);
    EXPECT_EQ(source.rotation, 0);
    EXPECT_NEAR(source.start, 0, 1e-6);
    EXPECT_NEAR(source.end, 2, 1e-6);
    ASSERT_EQ(source.audio.size(), 2);
    EXPECT_EQ(source.audio[0].index, 1);
    EXPECT_EQ(source.audio[1].index, 2);
    EXPECT_NEAR(source.audio[1].endSec, 2, 0.03);
}

TEST_F(CutSourceTest, SilentAndTurnedRecordings)
{
    ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=1", "-c:v", "libx264", "-preset", "ultrafast",
                  path("flat.mp4")}),
        "");
    ASSERT_EQ(
        runFfmpeg({"-i", path("flat.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90", path("turned.mp4")}), "");
    const Result<CutSource, CutError> flat = CutSource::load(path("flat.mp4"));
    ASSERT_TRUE(flat.ok());
    EXPECT_TRUE(flat.value().audio.isEmpty());
    const Result<CutSource, CutError> turned = CutSource::load(path("turned.mp4"));
    ASSERT_TRUE(turned.ok());
    // ffprobe states the display matrix's turn counter-clockwise; ours is clockwise.
    const QJsonObject stream = probeMedia(path("turned.mp4"))["streams"].toArray()[0].toObject();
    const int counterClockwise = stream["side_data_list"].toArray()[0].toObject()["rotation"].toInt();
    ASSERT_NE(counterClockwise, 0);
    EXPECT_EQ(turned.value().rotation, (360 - counterClockwise) % 360);
    EXPECT_EQ(turned.value().size, QSize(320, 180)) << "the size before turning";
}

TEST_F(CutSourceTest, FilesWithoutAPictureAreRefused)
{
    // A sound with cover art: its picture stream is not a video.
    QImage cover(64, 64, QImage::Format_RGB32);
    cover.fill(Qt::red);
    ASSERT_TRUE(cover.save(path("cover.png")));
    ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i", "sine=d=1", "-i", path("cover.png"), "-map", "0:a", "-map", "1:v", "-c:a",
                  "aac", "-c:v", "png", "-disposition:v", "attached_pic", path("song.m4a")}),
        "");
    ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", path("voice.m4a")}), "");
    for (const char* name : {"song.m4a", "voice.m4a"}) {
        const Result<CutSource, CutError> loaded = CutSource::load(path(name));
        ASSERT_FALSE(loaded.ok()) << name;
        EXPECT_EQ(loaded.error().kind, CutError::Kind::noVideo) << name;
        EXPECT_EQ(loaded.error().message(), "В этом файле нет видео");
    }
}

TEST_F(CutSourceTest, OnlyTheLocalFileItselfIsRead)
{
    ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=30:d=1", "-c:v", "libx264", "-preset", "ultrafast",
                  path("real.mp4")}),
        "");
    // Lists that would make FFmpeg open the real file (or a network address) on their behalf.
    QFile concat(path("list.ffconcat"));
    ASSERT_TRUE(concat.open(QIODevice::WriteOnly));
    concat.write("ffconcat version 1.0\nfile 'real.mp4'\n");
    concat.close();
    QFile playlist(path("list.m3u8"));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nreal.mp4\n#EXT-X-ENDLIST\n");
    playlist.close();
    for (const QString& name :
        {path("list.ffconcat"), path("list.m3u8"), QString("http://127.0.0.1:9/x.mp4"), path("missing.mp4")}) {
        const Result<CutSource, CutError> loaded = CutSource::load(name);
        ASSERT_FALSE(loaded.ok()) << name.toStdString();
        EXPECT_EQ(loaded.error().kind, CutError::Kind::unreadable) << name.toStdString();
    }
    const Result<CutSource, CutError> later = QCoro::waitFor(CutSource::loadLater(path("real.mp4")));
    ASSERT_TRUE(later.ok());
    EXPECT_EQ(later.value().size, QSize(160, 120));
}

} // namespace
