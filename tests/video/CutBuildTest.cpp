#include "platform/media/MediaTime.h"
#include "video/GainCurve.h"
#include "video/VideoCut.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

CutSource source(const QString& url, QSize size, double start, double end, float fps,
    const QList<std::pair<double, double>>& audio = {}, int rotation = 0)
{
    CutSource s;
    s.url = url;
    s.video.index = 0;
    s.video.startSec = start;
    s.video.endSec = end;
    s.start = start;
    s.end = end;
    s.size = size;
    s.fps = fps;
    s.rotation = rotation;
    int index = 1;
    for (const auto& [from, to] : audio)
        s.audio.append(MediaStream {index++, from, to});
    return s;
}

const GainCurve* curveOf(const CompositionAudioTrack& track)
{
    return dynamic_cast<const GainCurve*>(track.tap.get());
}

TEST(CutBuild, SecondsBecomeWholeTicksOf600)
{
    const std::pair<double, qint64> cases[] = {
        {0, 0},
        {1, 600},
        {0.1, 60},
        {1.0 / 3, 200},
        {1.0 / 30, 20},
        {0.0008, 0},
        {0.00084, 1},
        {-0.5, -300},
        {3600.25, 2160150},
    };
    for (const auto& [seconds, ticks] : cases)
        EXPECT_EQ(MediaTime::ticks(seconds), ticks) << seconds;
}

TEST(CutBuild, CanvasIsTheLargestUprightSourceWithEvenSides)
{
    struct Case {
        const char* name;
        QList<CutSource> sources;
        QSize canvas;
    };
    const Case cases[] = {
        {"none", {}, {1280, 720}},
        {"one recording", {source("a", {1920, 1080}, 0, 1, 30)}, {1920, 1080}},
        {"odd height", {source("a", {1920, 1081}, 0, 1, 30)}, {1920, 1080}},
        {"odd both", {source("a", {641, 481}, 0, 1, 30)}, {640, 480}},
        {"tiny", {source("a", {1, 1}, 0, 1, 30)}, {2, 2}},
        {"turned by 90", {source("a", {1920, 1080}, 0, 1, 30, {}, 90)}, {1080, 1920}},
        {"larger area wins", {source("a", {1280, 720}, 0, 1, 30), source("b", {2560, 1440}, 0, 1, 30)}, {2560, 1440}},
        {"equal area: the first", {source("a", {800, 200}, 0, 1, 30), source("b", {400, 400}, 0, 1, 30)}, {800, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoCut::canvasSize(c.sources), c.canvas) << c.name;
}

TEST(CutBuild, PicturesAreFittedAndCentred)
{
    EXPECT_EQ(VideoCut::fit(source("a", {1280, 720}, 0, 1, 30), {2560, 1440}), QRect(0, 0, 2560, 1440));
    EXPECT_EQ(VideoCut::fit(source("a", {720, 1280}, 0, 1, 30), {1920, 1080}), QRect(656, 0, 608, 1080));
    EXPECT_EQ(VideoCut::fit(source("a", {1280, 720}, 0, 1, 30, {}, 270), {1920, 1080}), QRect(656, 0, 608, 1080));
    EXPECT_EQ(VideoCut::fit(source("a", {1920, 800}, 0, 1, 30), {1920, 1080}), QRect(0, 140, 1920, 800));
}

TEST(CutBuild, FrameRateIsTheFastestSourceHeldWithin30To60)
{
    const std::pair<float, int> cases[] = {
        {24, 30},
        {29.97f, 30},
        {30, 30},
        {30.5f, 31},
        {45.4f, 45},
        {59.94f, 60},
        {120, 60},
        {0, 30},
    };
    for (const auto& [fps, expected] : cases)
        EXPECT_EQ(VideoCut::frameRate({source("a", {2, 2}, 0, 1, fps)}), expected) << fps;
    EXPECT_EQ(VideoCut::frameRate({}), 30);
    EXPECT_EQ(VideoCut::frameRate({source("a", {2, 2}, 0, 1, 24), source("b", {2, 2}, 0, 1, 50)}), 50);
}

TEST(CutBuild, ClipsAreIntersectedWithTheirStreamsAndTheCursorAdvancesByWholeClips)
{
    // Source 0: picture [0, 10), two sound tracks [0, 10) and [0.5, 9.5).
    // Source 1: picture [1, 5) (a late start), one sound track [1, 5).
    const QList<CutSource> sources {
        source("a.mp4", {640, 360}, 0, 10, 30, {{0, 10}, {0.5, 9.5}}), source("b.mp4", {320, 240}, 1, 5, 25, {{1, 5}})};
    const QList<CutClip> clips {{0, 2, 4, 0}, {1, 0, 3, 0}, {0, 9, 12, 0}};
    const Result<CutBuild, CutError> built = VideoCut::build(sources, clips);
    ASSERT_TRUE(built.ok());
    const MediaComposition& c = built.value().composition;
    EXPECT_EQ(c.durationTicks, 8 * 600) << "2 + 3 + 3 seconds, gaps included";
    EXPECT_EQ(c.canvas, QSize(640, 360));
    EXPECT_EQ(c.fps, 30);

    ASSERT_EQ(c.video.size(), 3);
    const auto expectPiece = [](const CompositionPiece& p, int source, double at, double from, double length) {
        EXPECT_EQ(p.source, source);
        EXPECT_EQ(p.atTicks, MediaTime::ticks(at));
        EXPECT_EQ(p.sourceTicks, MediaTime::ticks(from));
        EXPECT_EQ(p.lengthTicks, MediaTime::ticks(length));
    };
    expectPiece(c.video[0], 0, 0, 2, 2);
    expectPiece(c.video[1], 1, 3, 1, 2); // [0, 1) of the clip lies before the picture: black
    expectPiece(c.video[2], 0, 5, 9, 1); // [10, 12) lies past the end: black
    EXPECT_EQ(c.video[0].target, QRect(0, 0, 640, 360));
    EXPECT_EQ(c.video[1].target, QRect(80, 0, 480, 360)) << "4:3 pillarboxed on 16:9";

    ASSERT_EQ(c.audio.size(), 2) << "as many clip tracks as the richest source has";
    ASSERT_EQ(c.audio[0].pieces.size(), 3);
    expectPiece(c.audio[0].pieces[0], 0, 0, 2, 2);
    expectPiece(c.audio[0].pieces[1], 1, 3, 1, 2);
    expectPiece(c.audio[0].pieces[2], 0, 5, 9, 1);
    ASSERT_EQ(c.audio[1].pieces.size(), 2) << "silent during the clip of the one-track source";
    expectPiece(c.audio[1].pieces[0], 0, 0, 2, 2);
    expectPiece(c.audio[1].pieces[1], 0, 5, 9, 0.5);
    EXPECT_EQ(c.audio[1].pieces[1].stream, 2);

    EXPECT_FALSE(built.value().hasAudioMix) << "every clip at 0 dB";
    EXPECT_FALSE(c.audio[0].tap);
}

TEST(CutBuild, ClipGainsBecomeOneCurvePerClipTrack)
{
    const QList<CutSource> sources {source("a.mp4", {640, 360}, 0, 10, 30, {{0, 10}, {0, 10}})};
    const Result<CutBuild, CutError> built
        = VideoCut::build(sources, {{0, 0, 2, 0}, {0, 4, 5, -6}, {0, 6, 7, -60}, {0, 8, 9, 6}});
    ASSERT_TRUE(built.ok());
    EXPECT_TRUE(built.value().hasAudioMix);
    for (const CompositionAudioTrack& track : built.value().composition.audio) {
        const GainCurve* curve = curveOf(track);
        ASSERT_TRUE(curve);
        ASSERT_EQ(curve->parts().size(), 4);
        EXPECT_EQ(curve->parts()[0].gain, 1.0f);
        EXPECT_NEAR(curve->parts()[1].gain, 0.501187, 1e-5);
        EXPECT_EQ(curve->parts()[2].gain, 0.0f) << "-60 dB is silence";
        EXPECT_NEAR(curve->parts()[3].gain, 1.995262, 1e-5);
        EXPECT_DOUBLE_EQ(curve->parts()[1].start, 2);
        EXPECT_DOUBLE_EQ(curve->parts()[1].end, 3);
        EXPECT_DOUBLE_EQ(curve->parts()[3].start, 4);
    }
}

TEST(CutBuild, SoundsArePlacedOnTheirOwnTracksEvenWhenMuted)
{
    const QList<CutSource> sources {source("a.mp4", {640, 360}, 0, 10, 30, {{0, 10}})};
    QHash<QString, CutMedia> media;
    media.insert("music.m4a", CutMedia {{}, "music.m4a", MediaStream {0, 0, 10}, 10});
    media.insert("short.m4a", CutMedia {{}, "short.m4a", MediaStream {0, 0, 1.5}, 1.5});
    const QList<CutExtra> extras {
        {CutExtra::Kind::audio, "music.m4a", -2, 1, 5, 0}, // starts at 0, plays [3, 6) of the media
        {CutExtra::Kind::audio, "short.m4a", 4, 0, 3, -6}, // media ends after 1.5 s
        {CutExtra::Kind::audio, "missing.m4a", 1, 0, 3, 0},
        {CutExtra::Kind::audio, "music.m4a", 5.95, 0, 3, 0}, // less than 0.1 s inside the cut
    };
    const Result<CutBuild, CutError> built = VideoCut::build(sources, {{0, 0, 6, 0}}, extras, media, true);
    ASSERT_TRUE(built.ok());
    const MediaComposition& c = built.value().composition;
    ASSERT_EQ(c.audio.size(), 2) << "muted drops the clip track, keeps the sounds";
    ASSERT_EQ(c.audio[0].pieces.size(), 1);
    const CompositionPiece& music = c.audio[0].pieces[0];
    EXPECT_EQ(c.sources[music.source].path, "music.m4a");
    EXPECT_EQ(music.atTicks, 0);
    EXPECT_EQ(music.sourceTicks, 3 * 600);
    EXPECT_EQ(music.lengthTicks, 3 * 600);
    EXPECT_FALSE(c.audio[0].tap);
    const CompositionPiece& clipped = c.audio[1].pieces.value(0);
    EXPECT_EQ(clipped.atTicks, 4 * 600);
    EXPECT_EQ(clipped.lengthTicks, 900) << "only what the media holds";
    ASSERT_TRUE(curveOf(c.audio[1]));
    EXPECT_DOUBLE_EQ(curveOf(c.audio[1])->parts()[0].start, 4);
    EXPECT_DOUBLE_EQ(curveOf(c.audio[1])->parts()[0].end, 6);
    EXPECT_TRUE(built.value().hasAudioMix);
}

TEST(CutBuild, PhotosAreClampedToTheCut)
{
    const QList<CutSource> sources {source("a.mp4", {640, 360}, 0, 10, 30)};
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QHash<QString, CutMedia> media;
    media.insert("p.png", CutMedia {picture, "p.png", std::nullopt, 0});
    media.insert("broken.png", CutMedia {});
    const QList<CutExtra> extras {
        {CutExtra::Kind::photo, "p.png", 0, 0, 1, 0},
        {CutExtra::Kind::photo, "p.png", 3, 0, 5, 0},    // ends after the cut
        {CutExtra::Kind::photo, "p.png", 3.95, 0, 1, 0}, // 0.05 s inside
        {CutExtra::Kind::photo, "broken.png", 1, 0, 1, 0},
    };
    const Result<CutBuild, CutError> built = VideoCut::build(sources, {{0, 0, 4, 0}}, extras, media);
    ASSERT_TRUE(built.ok());
    const QList<CutPhoto>& photos = built.value().photos;
    ASSERT_EQ(photos.size(), 2);
    EXPECT_DOUBLE_EQ(photos[0].at, 0);
    EXPECT_DOUBLE_EQ(photos[0].length, 1);
    EXPECT_DOUBLE_EQ(photos[1].at, 3);
    EXPECT_DOUBLE_EQ(photos[1].length, 1);
    ASSERT_EQ(built.value().composition.overlays.size(), 2);
    EXPECT_EQ(built.value().composition.overlays[1].atTicks, 1800);
    EXPECT_EQ(built.value().composition.overlays[1].lengthTicks, 600);
}

TEST(CutBuild, EmptyCutsAndBadIndices)
{
    const Result<CutBuild, CutError> empty = VideoCut::build({}, {});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value().composition.canvas, QSize(1280, 720));
    EXPECT_EQ(empty.value().composition.fps, 30);
    EXPECT_EQ(empty.value().composition.durationTicks, 0);
    EXPECT_FALSE(empty.value().hasAudioMix);

    const Result<CutBuild, CutError> bad = VideoCut::build({source("a", {2, 2}, 0, 1, 30)}, {{1, 0, 1, 0}});
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error().message().startsWith("Не удалось собрать ролик: "));
}

} // namespace
