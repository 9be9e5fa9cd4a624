/*
 * Runs real exports and judges the files they leave behind. The fixture gives each test a
 * temporary folder, where ffmpeg makes small sources; these are loaded, turned into a build with a
 * clip list, and exported to a path that is usually taken from outputURL. The results are then
 * checked through ffprobe data, decoded pixels and sound levels, or, for cancelled and failed
 * exports, through the error and the list of files left in the folder.
 */
#include "support/FileTools.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"
#include "video/VideoCut.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <mutex>

namespace {

// Compares channel by channel. The tolerance absorbs the shifts of lossy coding and of the
// conversion to YUV and back. An empty vector skips the loop and fails on the size check.
bool near(const std::vector<int>& rgb, std::initializer_list<int> expected, int tolerance = 24)
{
    auto it = expected.begin();
    for (int value : rgb) {
        if (std::abs(value - *it++) > tolerance)
            return false;
    }
    return rgb.size() == 3;
}

// Any size but three prints as a question mark, so a frame that could not be read is still
// reported without indexing into it.
std::string show(const std::vector<int>& rgb)
{
    return rgb.size() == 3 ? std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]) : "?";
}

// Sorted by name, so that two listings can be compared as whole lists.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

class VideoExportTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no test sees another's files; the folder
    // is deleted with the fixture.
    QTemporaryDir folder {QDir::homePath() + "/export-XXXXXX"};
    QString path(const QString& name) const { return folder.filePath(name); }

    // A source that fails to load is reported and left out, which shifts the indexes of those
    // after it. Callers therefore assert the size before they build clips that refer to sources by
    // index.
    QList<CutSource> load(const QStringList& names)
    {
        QList<CutSource> sources;
        for (const QString& name : names) {
            Result<CutSource, CutError> loaded = CutSource::load(path(name));
            EXPECT_TRUE(loaded.ok()) << name.toStdString();
            if (loaded.ok())
                sources.append(loaded.value());
        }
        return sources;
    }

    // A source long enough that an export of it is still running after its first progress.
    QList<CutSource> longSource()
    {
        // 20 s at 30 frames a second is 600 frames to export, while the ultrafast preset keeps
        // making the source cheap.
        EXPECT_EQ(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x480:r=30:d=20", "-f", "lavfi", "-i",
                      "sine=f=300:d=20", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", path("long.mp4")}),
            "");
        return load({"long.mp4"});
    }
};

TEST_F(VideoExportTest, ClipsOfTwoSourcesWithAPhotoAndAGain)
{
    // a.mp4: one colour a second (red, lime, blue, yellow) and a 440 Hz tone at 0.1.
    // b.mp4: a narrower picture (cyan, magenta) without sound.
    ASSERT_EQ(makeColourClip(path("a.mp4"), {"red", "lime", "blue", "yellow"}, "320x240", 30, 440, 0.1), "");
    ASSERT_EQ(makeColourClip(path("b.mp4"), {"cyan", "magenta"}, "160x240", 30), "");
    QImage white(100, 100, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(path("photo.png")));
    const QList<CutSource> sources = load({"a.mp4", "b.mp4"});
    ASSERT_EQ(sources.size(), 2);
    const Result<CutMedia, CutError> photo = CutMedia::load(path("photo.png"), CutExtra::Kind::photo);
    ASSERT_TRUE(photo.ok());

    // The timeline is lime for 0 to 1 s, cyan for 1 to 2 s and yellow for 2 to 3 s, the last one
    // raised by 6 dB.
    const QList<CutClip> clips {{0, 1, 2, 0}, {1, 0, 1, 0}, {0, 3, 4, 6}};
    const QList<CutExtra> extras {{CutExtra::Kind::photo, path("photo.png"), 0.5, 0, 0.5, 0}};
    // The loaded photo is handed over under the same path that the extra names.
    const Result<CutBuild, CutError> built
        = VideoCut::build(sources, clips, extras, {{path("photo.png"), photo.value()}});
    ASSERT_TRUE(built.ok());

    const QString out = VideoCut::outputURL(path("a.mp4"));
    EXPECT_EQ(out, path("a (монтаж).mp4"));
    QList<double> progress;
    // The callback runs on another thread while this one waits, so the lock guards both the list
    // and the flag. They are read without it only after the export has finished.
    std::mutex progressLock;
    bool offMainThread = true;
    QThread* mainThread = QCoreApplication::instance()->thread();
    // waitFor keeps the event loop running until the coroutine ends, so the locals captured by
    // reference outlive each callback.
    const Result<bool, CutError> exported = QCoro::waitFor(VideoCut::exportVideo(built.value(), out, [&](double share) {
        std::lock_guard lock(progressLock);
        progress.append(share);
        offMainThread = offMainThread && QThread::currentThread() != mainThread;
    }));
    ASSERT_TRUE(exported.ok()) << exported.error().message().toStdString();
    for (qsizetype i = 0; i < progress.size(); ++i) {
        // Progress may repeat a value but not go back; the first value is compared with 0.
        EXPECT_GE(progress[i], i ? progress[i - 1] : 0.0);
        EXPECT_LE(progress[i], 1.0);
    }
    EXPECT_TRUE(offMainThread);

    const QJsonObject probe = probeMedia(out);
    const QJsonArray streams = probe["streams"].toArray();
    ASSERT_EQ(streams.size(), 2);
    const QJsonObject video = streams[0].toObject();
    const QJsonObject audio = streams[1].toObject();
    EXPECT_EQ(video["codec_name"].toString(), "h264");
    EXPECT_EQ(video["profile"].toString(), "High");
    EXPECT_EQ(video["pix_fmt"].toString(), "yuv420p");
    EXPECT_EQ(video["color_space"].toString(), "bt709");
    EXPECT_EQ(video["color_primaries"].toString(), "bt709");
    EXPECT_EQ(video["width"].toInt(), 320);
    EXPECT_EQ(video["height"].toInt(), 240);
    EXPECT_EQ(video["r_frame_rate"].toString(), "30/1");
    EXPECT_EQ(video["avg_frame_rate"].toString(), "30/1");
    // ffprobe gives this count as a string, hence the detour through toString. 3 s at 30 frames a
    // second makes 90.
    EXPECT_NEAR(video["nb_frames"].toString().toInt(), 90, 1);
    EXPECT_NEAR(video["duration"].toString().toDouble(), 3.0, 1.0 / 30 + 1e-6);
    EXPECT_EQ(audio["codec_name"].toString(), "aac");
    EXPECT_EQ(audio["profile"].toString(), "LC");
    EXPECT_EQ(audio["sample_rate"].toString(), "48000");
    EXPECT_EQ(audio["channels"].toInt(), 2);

    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // With moov ahead of mdat, a player can start before it has the whole file.
    EXPECT_LT(bytes.indexOf("moov"), bytes.indexOf("mdat")) << "index at the front";

    // The sampled times lie a quarter second or more from the cuts, so rounding to a frame cannot
    // pick the neighbouring clip.
    const RgbFrame lime = frameAt(out, 0.25, 320, 240);
    EXPECT_TRUE(near(lime.at(160, 120), {0, 255, 0})) << show(lime.at(160, 120));
    const RgbFrame withPhoto = frameAt(out, 0.75, 320, 240);
    EXPECT_TRUE(near(withPhoto.at(160, 120), {255, 255, 255})) << show(withPhoto.at(160, 120));
    // The square photo fits the 240 pixel height and covers x from 40 to 280, so x = 10 still
    // shows the clip below.
    EXPECT_TRUE(near(withPhoto.at(10, 120), {0, 255, 0})) << "the photo is fitted, centred";
    const RgbFrame narrow = frameAt(out, 1.25, 320, 240);
    EXPECT_TRUE(near(narrow.at(160, 120), {0, 255, 255})) << show(narrow.at(160, 120));
    // The 160 pixel wide picture leaves 80 black pixels on each side.
    EXPECT_TRUE(near(narrow.at(10, 120), {0, 0, 0})) << "pillarboxed: " << show(narrow.at(10, 120));
    const RgbFrame afterPhoto = frameAt(out, 1.75, 320, 240);
    EXPECT_TRUE(near(afterPhoto.at(160, 120), {0, 255, 255})) << "the photo is gone after its window";
    const RgbFrame yellow = frameAt(out, 2.5, 320, 240);
    EXPECT_TRUE(near(yellow.at(160, 120), {255, 255, 0})) << show(yellow.at(160, 120));

    // Output 0.1 to 0.9 s comes from 1.1 to 1.9 s of a.mp4, because the first clip starts at
    // source second 1. The windows stay 0.1 s away from the cuts, where the coder can smear sound
    // across the border.
    const double original = rms(samplesBetween(path("a.mp4"), 1.1, 1.9));
    const double first = rms(samplesBetween(out, 0.1, 0.9));
    const double silent = rms(samplesBetween(out, 1.1, 1.9));
    const double louder = rms(samplesBetween(out, 2.1, 2.9));
    // Stops here if the source is silent, since the ratios below would then mean nothing.
    ASSERT_GT(original, 0.01);
    EXPECT_NEAR(first / original, 1.0, 0.05);
    EXPECT_LT(silent, 0.001) << "the second source has no sound";
    // A gain of 6 dB multiplies the amplitude by 10^(6/20), about 1.995.
    EXPECT_NEAR(louder / first, 1.995, 0.08) << "+6 dB";
}

TEST_F(VideoExportTest, CancelMidwayDeletesOnlyTheOutput)
{
    const QList<CutSource> sources = longSource();
    ASSERT_EQ(sources.size(), 1);
    // This file shows that the clean-up touches nothing but the output.
    ASSERT_TRUE(writeFile(path("neighbour.txt"), "stays"));
    const Result<CutBuild, CutError> built = VideoCut::build(sources, {{0, 0, 20, 0}});
    ASSERT_TRUE(built.ok());
    const QString out = VideoCut::outputURL(path("long.mp4"));
    // Taken after outputURL, so a placeholder made for the name would be listed too; removeAll
    // below takes that name out of the expected list.
    const QStringList before = filesIn(folder.path());
    std::stop_source stop;
    double seen = -1;
    // The stop is requested from inside the progress callback, so the export is certain to be
    // under way and no timer is needed.
    const Result<bool, CutError> result = VideoCut::exportNow(
        built.value(), out,
        [&](double share) {
            seen = share;
            stop.request_stop();
        },
        stop.get_token());
    ASSERT_FALSE(result.ok());
    // seen starts at -1, so this also proves that the callback ran.
    EXPECT_GT(seen, 0.0);
    EXPECT_LT(seen, 1.0) << "cancelled midway";
    EXPECT_EQ(result.error().kind, CutError::Kind::cancelled);
    EXPECT_TRUE(result.error().message().startsWith("Не удалось собрать ролик: "));
    EXPECT_FALSE(QFileInfo::exists(out));
    QStringList after = before;
    after.removeAll(QFileInfo(out).fileName());
    EXPECT_EQ(filesIn(folder.path()), after);
}

TEST_F(VideoExportTest, FailuresNameTheReasonAndLeaveOtherFilesAlone)
{
    ASSERT_EQ(makeColourClip(path("a.mp4"), {"red"}, "64x48", 30), "");
    const QList<CutSource> sources = load({"a.mp4"});
    ASSERT_EQ(sources.size(), 1);
    const Result<CutBuild, CutError> built = VideoCut::build(sources, {{0, 0, 1, 0}});
    ASSERT_TRUE(built.ok());
    ASSERT_TRUE(writeFile(path("plain.txt"), "a file, not a folder"));
    ASSERT_TRUE(writeFile(path("taken.mp4"), "someone's video"));

    struct Case {
        QString out;
        QString message;
    };
    const Case cases[] = {
        {path("plain.txt/out.mp4"), "Не удалось собрать ролик: в пути к файлу стоит не папка"},
        {path("missing/out.mp4"), "Не удалось собрать ролик: нет такой папки"},
        {path("taken.mp4"), "Не удалось собрать ролик: файл уже существует"},
    };
    // One valid build serves every row, so only the output path can cause the failure.
    for (const Case& c : cases) {
        const Result<bool, CutError> result = VideoCut::exportNow(built.value(), c.out, {});
        ASSERT_FALSE(result.ok()) << c.out.toStdString();
        EXPECT_EQ(result.error().message(), c.message);
    }
    EXPECT_EQ(filesIn(folder.path()), QStringList({"a.mp4", "plain.txt", "taken.mp4"}));
    QFile taken(path("taken.mp4"));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    // The content is compared because a refused export could still have emptied the file.
    EXPECT_EQ(taken.readAll(), "someone's video");

    // A source that went away after the build: the export fails and removes its own file.
    ASSERT_TRUE(QFile::rename(path("a.mp4"), path("moved.mp4")));
    const QString out = VideoCut::outputURL(path("a.mp4"));
    // The error shows that the export opens the source by its path again, so a build is usable
    // only while its files stay in place.
    const Result<bool, CutError> result = VideoCut::exportNow(built.value(), out, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "Не удалось собрать ролик: файл не найден");
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(QFileInfo::exists(path("moved.mp4")));

    // The value is taken from build directly: an empty clip list is expected to pass there and to
    // be refused by the export.
    const Result<CutBuild, CutError> empty = VideoCut::build(sources, {});
    const Result<bool, CutError> nothing = VideoCut::exportNow(empty.value(), path("empty.mp4"), {});
    ASSERT_FALSE(nothing.ok());
    EXPECT_FALSE(QFileInfo::exists(path("empty.mp4")));
}

} // namespace
