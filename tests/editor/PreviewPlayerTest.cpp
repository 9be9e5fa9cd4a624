#include "platform/media/PreviewPlayer.h"
#include "platform/media/Thumbnails.h"
#include "support/EventWait.h"
#include "support/MediaFixtures.h"
#include "video/CutSource.h"
#include "video/VideoCut.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A clip whose frame n is a flat colour that encodes n: red steps through n mod 16, green
// through n / 16, so a picture tells which frame it is even after lossy coding.
QString makeCountingClip(const QString& path, const QString& size, int fps, double seconds, int gop, int rotation = 0)
{
    const QString coded = rotation != 0 ? path + QStringLiteral(".upright.mp4") : path;
    const QString failed = runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("color=c=black:s=%1:r=%2:d=%3").arg(size).arg(fps).arg(seconds), QStringLiteral("-vf"),
        QStringLiteral("geq=r='mod(N,16)*16+8':g='mod(floor(N/16),16)*16+8':b='floor(N/256)*64+32',"
                       "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p"),
        QStringLiteral("-colorspace"), QStringLiteral("bt709"), QStringLiteral("-color_range"), QStringLiteral("tv"),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
        QStringLiteral("-qp"), QStringLiteral("4"), QStringLiteral("-g"), QString::number(gop), coded});
    if (!failed.isEmpty() || rotation == 0)
        return failed;
    // A turn is only kept when the stream is copied.
    return runFfmpeg({QStringLiteral("-i"), coded, QStringLiteral("-c"), QStringLiteral("copy"),
        QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=%1").arg(rotation), path});
}

int frameNumber(const QImage& image)
{
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    const auto step = [](int value) { return std::clamp(int(std::lround((value - 8) / 16.0)), 0, 15); };
    const int high = std::clamp(int(std::lround((c.blue() - 32) / 64.0)), 0, 3);
    return step(c.red()) + 16 * step(c.green()) + 256 * high;
}

MediaComposition compositionOf(const QString& path)
{
    Result<CutSource, CutError> source = CutSource::load(path);
    EXPECT_TRUE(source.ok()) << path.toStdString();
    if (!source.ok())
        return {};
    const CutSource& s = source.value();
    Result<CutBuild, CutError> built = VideoCut::build({s}, {CutClip {0, s.start, s.end, 0}});
    EXPECT_TRUE(built.ok());
    return built.ok() ? built.value().composition : MediaComposition {};
}

struct Fixture {
    const char* name;
    QString size;
    int fps;
    int gop;
    int rotation;
};

class PlayerSeek : public testing::TestWithParam<Fixture> {};

// Seeks forward, backward, across groups of pictures and onto frame borders, each checked
// against the frame that covers the time.
TEST_P(PlayerSeek, ShowsExactlyTheFrameCoveringTheTime)
{
    const Fixture& f = GetParam();
    QTemporaryDir folder {QDir::homePath() + "/player-XXXXXX"};
    const QString path = folder.filePath("count.mp4");
    ASSERT_EQ(makeCountingClip(path, f.size, f.fps, 6, f.gop, f.rotation), "");
    PreviewPlayer player(PreviewPlayer::Sound::muted);
    player.setItem(compositionOf(path));
    ASSERT_NEAR(player.duration(), 6, 0.05);

    QList<double> times {0, 5.9, 0.5, 3.0, 3.0 - 1.0 / f.fps, 1.0 / f.fps, 2.0 / f.fps - 0.0001, 4.2, 1.1};
    QRandomGenerator random(7);
    for (int i = 0; i < 12; ++i)
        times.append(random.bounded(5.95));
    for (double t : times) {
        player.seek(t);
        EXPECT_DOUBLE_EQ(player.currentTime(), t) << "reported at once";
        const double shownFor = std::floor(t * 600 + 1e-6) / 600;
        ASSERT_TRUE(waitForEvents([&] { return !player.frame().isNull() && player.frameTime() == shownFor; }, 5000))
            << t;
        EXPECT_EQ(frameNumber(player.frame()), int(std::floor(t * f.fps + 1e-9))) << f.name << " at " << t;
    }
    const QSize upright = f.rotation == 90 ? QSize(f.size.section('x', 1).toInt(), f.size.section('x', 0, 0).toInt())
                                           : QSize(f.size.section('x', 0, 0).toInt(), f.size.section('x', 1).toInt());
    EXPECT_EQ(player.frame().size(), upright);
    EXPECT_TRUE(player.lastError().isEmpty()) << player.lastError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PlayerSeek,
    testing::Values(Fixture {"30 fps", "320x240", 30, 15, 0}, Fixture {"60 fps, long groups", "480x270", 60, 120, 0},
        Fixture {"rotated", "320x240", 30, 30, 90}),
    [](const testing::TestParamInfo<Fixture>& info) { return std::to_string(info.index); });

TEST(PreviewPlayer, SeeksInARowCoalesceToTheLatest)
{
    QTemporaryDir folder {QDir::homePath() + "/player-XXXXXX"};
    const QString path = folder.filePath("count.mp4");
    ASSERT_EQ(makeCountingClip(path, "320x240", 30, 4, 30), "");
    PreviewPlayer player(PreviewPlayer::Sound::muted);
    player.setItem(compositionOf(path));
    int frames = 0;
    QObject::connect(&player, &PlayerControl::frameChanged, [&] { ++frames; });
    for (int i = 0; i < 40; ++i)
        player.seek(i * 0.09);
    ASSERT_TRUE(waitForEvents([&] { return player.frameTime() == std::floor(39 * 0.09 * 600 + 1e-6) / 600; }));
    EXPECT_EQ(frameNumber(player.frame()), int(39 * 0.09 * 30));
    EXPECT_LT(frames, 40) << "not every seek was drawn";
}

TEST(PreviewPlayer, PlaysToTheEndAndStopsThere)
{
    QTemporaryDir folder {QDir::homePath() + "/player-XXXXXX"};
    const QString path = folder.filePath("count.mp4");
    ASSERT_EQ(makeCountingClip(path, "320x240", 30, 2, 30), "");
    PreviewPlayer player(PreviewPlayer::Sound::muted);
    player.setItem(compositionOf(path));
    player.seek(1.2);
    QList<double> signalled;
    QObject::connect(&player, &PlayerControl::timeChanged, [&](double t) { signalled.append(t); });
    player.play();
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(waitForEvents([&] { return !player.isPlaying(); }, 5000));
    EXPECT_DOUBLE_EQ(player.currentTime(), player.duration());
    EXPECT_EQ(signalled.last(), player.duration());
    EXPECT_GE(signalled.size(), 15) << "about 30 a second while playing";
    EXPECT_TRUE(std::is_sorted(signalled.begin(), signalled.end()));
    EXPECT_GE(frameNumber(player.frame()), 57) << "the last frames were shown";
    const PreviewPlayer::Counts counts = player.counts();
    // Nearly every due picture is shown; a few may drop to keep time.
    EXPECT_GE(counts.shown, counts.due * 8 / 10) << counts.shown << " of " << counts.due << " shown";
    // Playing from the end does nothing by itself; the editor seeks to 0 first.
    player.seek(0);
    player.play();
    ASSERT_TRUE(waitForEvents([&] { return player.currentTime() > 0.3; }, 3000));
    player.pause();
    const double at = player.currentTime();
    QTest::qWait(200);
    EXPECT_DOUBLE_EQ(player.currentTime(), at) << "paused time stands";
}

TEST(PreviewPlayer, ANewItemKeepsThePositionWithinItsLength)
{
    QTemporaryDir folder {QDir::homePath() + "/player-XXXXXX"};
    const QString longer = folder.filePath("long.mp4");
    const QString shorter = folder.filePath("short.mp4");
    ASSERT_EQ(makeCountingClip(longer, "320x240", 30, 4, 30), "");
    ASSERT_EQ(makeCountingClip(shorter, "320x240", 30, 1, 30), "");
    PreviewPlayer player(PreviewPlayer::Sound::muted);
    player.setItem(compositionOf(longer));
    player.seek(3.5);
    player.setItem(compositionOf(shorter));
    EXPECT_NEAR(player.currentTime(), player.duration(), 1e-9);
    ASSERT_TRUE(waitForEvents([&] { return !player.frame().isNull() && player.frameTime() > 0.9; }));
    player.clearItem();
    EXPECT_TRUE(player.frame().isNull());
    EXPECT_EQ(player.duration(), 0);
    player.play();
    EXPECT_FALSE(player.isPlaying()) << "nothing to play";
}

TEST(Thumbnails, ComeSmallUprightInOrderAndStopWhenCancelled)
{
    QTemporaryDir folder {QDir::homePath() + "/thumbs-XXXXXX"};
    const QString path = folder.filePath("count.mp4");
    ASSERT_EQ(makeCountingClip(path, "640x360", 30, 3, 30, 90), "");
    Result<CutSource, CutError> source = CutSource::load(path);
    ASSERT_TRUE(source.ok());
    const CutSource& s = source.value();
    const Thumbnails::Source thumbSource {s.url, s.video.index, s.rotation, s.size};
    EXPECT_EQ(Thumbnails::fittedSize(thumbSource), QSize(112, 200));
    EXPECT_EQ(Thumbnails::fittedSize({"", 0, 0, {1920, 1080}}), QSize(320, 180));
    EXPECT_EQ(Thumbnails::fittedSize({"", 0, 0, {100, 50}}), QSize(100, 50)) << "never scaled up";

    QObject context;
    QList<int> order;
    QList<int> numbers;
    bool done = false;
    Thumbnails::request(
        thumbSource, {2.5, 0.2, 1.0}, &context,
        [&](int index, const QImage& image) {
            order.append(index);
            numbers.append(frameNumber(image));
            EXPECT_EQ(image.size(), QSize(112, 200));
        },
        [&] { done = true; });
    ASSERT_TRUE(waitForEvents([&] { return done; }, 10000));
    EXPECT_EQ(order, (QList<int> {0, 1, 2}));
    EXPECT_EQ(numbers, (QList<int> {75, 6, 30}));

    QList<double> many;
    for (int i = 0; i < 80; ++i)
        many.append(i * 0.035);
    int delivered = 0;
    done = false;
    std::shared_ptr<Thumbnails::Request> running = Thumbnails::request(
        thumbSource, many, &context, [&](int, const QImage&) { ++delivered; }, [&] { done = true; });
    running->cancel();
    QTest::qWait(500);
    EXPECT_LT(delivered, 80);
    EXPECT_FALSE(done);
}

} // namespace
