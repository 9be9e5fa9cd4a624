#include "platform/media/FrameRenderer.h"
#include "platform/media/MediaSource.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool near(QRgb pixel, int r, int g, int b, int tolerance = 24)
{
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance
        && std::abs(qBlue(pixel) - b) <= tolerance;
}

bool near(QRgb pixel, const std::vector<int>& rgb, int tolerance = 24)
{
    return rgb.size() == 3 && near(pixel, rgb[0], rgb[1], rgb[2], tolerance);
}

std::string show(QRgb pixel)
{
    return std::to_string(qRed(pixel)) + "," + std::to_string(qGreen(pixel)) + "," + std::to_string(qBlue(pixel));
}

class FrameRendererTest : public testing::Test {
protected:
    QTemporaryDir folder {QDir::homePath() + "/render-XXXXXX"};
    QString path(const QString& name) const { return folder.filePath(name); }

    CompositionSource describe(const QString& name)
    {
        const Result<MediaSourceInfo, MediaError> info = MediaSource::open(path(name));
        EXPECT_TRUE(info.ok());
        if (!info.ok() || !info.value().video)
            return {};
        const MediaVideoStream& video = *info.value().video;
        return CompositionSource {path(name), video.index, video.rotation, video.size};
    }
};

TEST_F(FrameRendererTest, PlacesPiecesOnTheCanvasWithGapsAndOverlays)
{
    ASSERT_EQ(makeColourClip(path("c.mp4"), {"red", "lime", "blue"}, "160x120", 30), "");
    MediaComposition composition;
    composition.sources = {describe("c.mp4")};
    composition.canvas = QSize(320, 120);
    composition.fps = 30;
    // [0, 1): seconds 2..3 of the clip (blue), letterboxed; [1, 2): a gap; [2, 3): second 0 (red), full width.
    CompositionVideoPiece blue;
    blue.source = 0;
    blue.stream = composition.sources[0].videoStream;
    blue.atTicks = 0;
    blue.sourceTicks = 1200;
    blue.lengthTicks = 600;
    blue.target = QRect(80, 0, 160, 120);
    CompositionVideoPiece red = blue;
    red.atTicks = 1200;
    red.sourceTicks = 0;
    red.target = QRect(0, 0, 320, 120);
    composition.video = {blue, red};
    QImage photo(10, 10, QImage::Format_ARGB32);
    photo.fill(QColor(255, 255, 255, 255));
    composition.overlays = {CompositionOverlay {photo, 300, 150}}; // [0.5, 0.75)
    composition.durationTicks = 1800;

    FrameRenderer renderer(composition);
    const struct {
        double seconds;
        QPoint point;
        int r, g, b;
    } cases[] = {
        {0.1, {160, 60}, 0, 0, 255}, {0.1, {20, 60}, 0, 0, 0},   // beside the letterboxed picture
        {0.6, {160, 60}, 255, 255, 255},                         // the photo, fitted to the canvas height
        {0.6, {20, 60}, 0, 0, 0}, {0.75, {160, 60}, 0, 0, 255},  // the photo's window has ended
        {1.5, {160, 60}, 0, 0, 0},                               // the gap
        {2.5, {20, 60}, 255, 0, 0}, {0.2, {160, 60}, 0, 0, 255}, // back again: the decoder seeks
    };
    for (const auto& c : cases) {
        const Result<QImage, MediaError> image = renderer.image(qint64(c.seconds * 600));
        ASSERT_TRUE(image.ok()) << image.error().reason.toStdString();
        EXPECT_EQ(image.value().size(), QSize(320, 120));
        const QRgb pixel = image.value().pixel(c.point);
        EXPECT_TRUE(near(pixel, c.r, c.g, c.b)) << c.seconds << " s: " << show(pixel);
    }
    FrameRenderer bare(composition, FrameRenderer::Overlays::leave);
    EXPECT_TRUE(near(bare.image(360).value().pixel(160, 60), 0, 0, 255)) << "overlays left to the caller";
}

TEST_F(FrameRendererTest, TurnsPicturesUprightAsFfmpegDoes)
{
    // Left half red, right half blue, with a display matrix that turns it a quarter.
    ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i", "color=red:s=160x90:d=1", "-f", "lavfi", "-i", "color=blue:s=160x90:d=1",
                  "-filter_complex", "[0][1]hstack", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                  path("flat.mp4")}),
        "");
    ASSERT_EQ(
        runFfmpeg({"-i", path("flat.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90", path("turned.mp4")}), "");
    MediaComposition composition;
    composition.sources = {describe("turned.mp4")};
    ASSERT_TRUE(composition.sources[0].rotation == 90 || composition.sources[0].rotation == 270);
    composition.canvas = QSize(90, 320);
    CompositionVideoPiece piece;
    piece.stream = composition.sources[0].videoStream;
    piece.lengthTicks = 600;
    piece.target = QRect(0, 0, 90, 320);
    composition.video = {piece};
    composition.durationTicks = 600;

    const Result<QImage, MediaError> ours = FrameRenderer(composition).image(60);
    ASSERT_TRUE(ours.ok());
    const RgbFrame theirs = frameAt(path("turned.mp4"), 0.1, 90, 320); // ffmpeg turns it by itself
    for (const QPoint point : {QPoint(45, 40), QPoint(45, 280), QPoint(10, 160 - 30), QPoint(80, 160 + 30)}) {
        const std::vector<int> expected = theirs.at(point.x(), point.y());
        EXPECT_TRUE(near(ours.value().pixel(point), expected))
            << point.x() << "," << point.y() << ": " << show(ours.value().pixel(point));
    }
}

TEST_F(FrameRendererTest, RecordingFramesMatchFfmpegsOwnDecoding)
{
    // A recording as ours are: 4:2:0 BT.709 at the canvas size, so its frames go through as
    // they are; and a smaller one that is scaled up into the same canvas.
    for (const char* size : {"1280x720", "640x360"}) {
        SCOPED_TRACE(size);
        const QString name = QString("rec-%1.mp4").arg(size);
        ASSERT_EQ(
            runFfmpeg({"-f", "lavfi", "-i", QString("testsrc2=s=%1:r=30:d=1").arg(size), "-vf",
                "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-colorspace", "bt709", "-color_primaries",
                "bt709", "-color_trc", "bt709", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", path(name)}),
            "");
        MediaComposition composition;
        composition.sources = {describe(name)};
        composition.canvas = QSize(1280, 720);
        CompositionVideoPiece piece;
        piece.stream = composition.sources[0].videoStream;
        piece.lengthTicks = 600;
        piece.target = QRect(0, 0, 1280, 720);
        composition.video = {piece};
        composition.durationTicks = 600;
        FrameRenderer renderer(composition);
        const Result<QImage, MediaError> ours = renderer.image(300);
        ASSERT_TRUE(ours.ok());
        const QString scaled = path("scaled.mp4");
        const RgbFrame theirs = frameAt(path(name), 0.5, 1280, 720);
        RgbFrame reference = theirs;
        if (QString(size) != "1280x720") {
            ASSERT_EQ(runFfmpeg({"-i", path(name), "-vf", "scale=1280:720:flags=bicubic", "-c:v", "libx264", "-preset",
                          "ultrafast", "-qp", "0", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                          "bt709", scaled}),
                "");
            reference = frameAt(scaled, 0.5, 1280, 720);
        }
        int far = 0;
        for (int y = 20; y < 720; y += 50) {
            for (int x = 20; x < 1280; x += 50) {
                if (!near(ours.value().pixel(x, y), reference.at(x, y), 40))
                    ++far;
            }
        }
        EXPECT_LE(far, 3) << "of 364 points";
    }
}

} // namespace
