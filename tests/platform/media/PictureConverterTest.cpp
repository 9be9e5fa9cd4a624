// Grabbed pictures turned into the encoder's pictures: colours, scaling, the kept part, and
// frames that are used again only when nobody holds them any more.
#include "platform/media/PictureConverter.h"

#include <QPainter>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cmath>

namespace {

struct Yuv {
    int y;
    int u;
    int v;
};

// BT.709 in the limited range, from full-range RGB.
Yuv expected(QColor c)
{
    const double r = c.red(), g = c.green(), b = c.blue();
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    // The divisors are 2 × (1 − 0.0722) and 2 × (1 − 0.2126), which bring both differences to ±0.5
    // of full range before 224 spreads them around 128. Pure red has luma 54.2, so Y = 16 + 46.6 ≈
    // 63, U = 128 − 25.7 ≈ 102 and V = 128 + 112 = 240.
    return {int(std::lround(16 + 219 * luma / 255)), int(std::lround(128 + 224 * (b - luma) / 1.8556 / 255)),
        int(std::lround(128 + 224 * (r - luma) / 1.5748 / 255))};
}

Yuv at(const AVFrame* frame, int x, int y)
{
    // Rows are linesize apart, which may be more than the width because of padding. In 4:2:0 one
    // chroma sample serves 2 × 2 pixels: (63, 31) reads luma at row 31, column 63, and chroma at
    // row 15, column 31.
    return {frame->data[0][y * frame->linesize[0] + x], frame->data[1][y / 2 * frame->linesize[1] + x / 2],
        frame->data[2][y / 2 * frame->linesize[2] + x / 2]};
}

void expectNear(Yuv actual, Yuv wanted, const char* what)
{
    // Two levels of slack on each plane leave room for rounding in the conversion and the scaling.
    EXPECT_NEAR(actual.y, wanted.y, 2) << what;
    EXPECT_NEAR(actual.u, wanted.u, 2) << what;
    EXPECT_NEAR(actual.v, wanted.v, 2) << what;
}

QImage filled(QSize size, QColor colour, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

} // namespace

TEST(PictureConverter, ColoursComeOutAsBt709InTheLimitedRangeAtAnySize)
{
    struct Case {
        QColor colour;
        QSize input;
        QImage::Format format;
    };
    const Case cases[] = {
        {Qt::black, {64, 32}, QImage::Format_ARGB32_Premultiplied},
        {Qt::white, {64, 32}, QImage::Format_ARGB32_Premultiplied},
        {Qt::red, {64, 32}, QImage::Format_RGB32},
        {Qt::green, {64, 32}, QImage::Format_ARGB32},
        {Qt::blue, {64, 32}, QImage::Format_ARGB32_Premultiplied},
        {QColor(200, 120, 40), {64, 32}, QImage::Format_RGB32},
        // Scaled down and up, and from a format the grab never gives.
        {QColor(30, 160, 220), {200, 100}, QImage::Format_ARGB32_Premultiplied},
        {QColor(30, 160, 220), {33, 17}, QImage::Format_ARGB32_Premultiplied},
        {QColor(250, 250, 0), {64, 32}, QImage::Format_RGB888},
    };
    // One converter takes all the cases in turn, so it must also cope with an input size or format
    // that changes from one picture to the next.
    PictureConverter converter(QSize(64, 32), 1);
    for (const Case& c : cases) {
        Result<AvFramePtr> converted = converter.convert(filled(c.input, c.colour, c.format));
        ASSERT_TRUE(converted.ok()) << converted.error().message.toStdString();
        const AVFrame* frame = converted.value().get();
        ASSERT_EQ(frame->width, 64);
        ASSERT_EQ(frame->height, 32);
        ASSERT_EQ(frame->format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(frame->colorspace, AVCOL_SPC_BT709);
        EXPECT_EQ(frame->color_range, AVCOL_RANGE_MPEG);
        const std::string what = c.colour.name().toStdString() + " from " + std::to_string(c.input.width());
        // The first, a middle and the last pixel. 33 × 17 is not quite 2:1, yet its corners must
        // carry the colour too, so a bar at the edge would fail that case.
        for (const QPoint p : {QPoint(0, 0), QPoint(31, 15), QPoint(63, 31)})
            expectNear(at(frame, p.x(), p.y()), expected(c.colour), what.c_str());
    }
}

TEST(PictureConverter, OnlyTheKeptPartIsConvertedWhereItLies)
{
    QImage image = filled({100, 60}, Qt::red);
    // The blue patch is exactly the part kept below, so a shift by a few pixels would bring red
    // into a corner. The temporary painter is gone at the end of this statement, before the
    // picture is read.
    QPainter(&image).fillRect(QRect(50, 20, 40, 20), Qt::blue);
    PictureConverter converter(QSize(40, 20), 2);
    Result<AvFramePtr> converted = converter.convert(image, QRect(50, 20, 40, 20));
    ASSERT_TRUE(converted.ok());
    for (const QPoint p : {QPoint(0, 0), QPoint(39, 19), QPoint(20, 10)})
        expectNear(at(converted.value().get(), p.x(), p.y()), expected(Qt::blue), "inside the kept part");
    // A part reaching past the picture is clipped to it; one wholly outside is an error.
    EXPECT_TRUE(converter.convert(image, QRect(80, 50, 40, 20)).ok());
    EXPECT_FALSE(converter.convert(image, QRect(200, 200, 10, 10)).ok());
    // A null picture must come back as an error as well.
    EXPECT_FALSE(converter.convert(QImage()).ok());
}

TEST(PictureConverter, AFrameStillHeldIsNeverWrittenOver)
{
    PictureConverter converter(QSize(64, 32), 1);
    Result<AvFramePtr> red = converter.convert(filled({64, 32}, Qt::red));
    ASSERT_TRUE(red.ok());
    // Many more pictures while the first one is held, the others let go at once.
    for (int i = 0; i < 10; ++i) {
        Result<AvFramePtr> blue = converter.convert(filled({64, 32}, Qt::blue));
        ASSERT_TRUE(blue.ok());
        expectNear(at(blue.value().get(), 5, 5), expected(Qt::blue), "the new picture");
        // Different luma memory shows that the held frame was left out of reuse, not merely that
        // its colour survived.
        EXPECT_NE(blue.value()->data[0], red.value()->data[0]);
    }
    expectNear(at(red.value().get(), 5, 5), expected(Qt::red), "the held picture");
    // Let go, its memory serves again.
    uint8_t* const memory = red.value()->data[0];
    // Assigning a failure destroys the value held in the result and with it the last hold on the
    // red frame. The address kept above is only compared from here on, not read through.
    red = Failure {QString()};
    bool reused = false;
    // Three tries, since another frame that is free, such as one of the blue ones, may be handed
    // out first.
    for (int i = 0; i < 3 && !reused; ++i) {
        Result<AvFramePtr> next = converter.convert(filled({64, 32}, Qt::green));
        ASSERT_TRUE(next.ok());
        reused = next.value()->data[0] == memory;
    }
    EXPECT_TRUE(reused) << "a frame that was let go is not used again";
}

TEST(PictureConverter, APictureOfAnotherShapeKeepsItsShapeBetweenBlackBars)
{
    // A square window recorded into a wide picture, then into a tall one (it was resized).
    struct Case {
        QSize input;
        QSize output;
        QRect square; // where the picture must land
    };
    // The scale is the smaller of the two ratios and the rest is split evenly. For 300 × 100 into
    // 120 × 120 it is min(0.4, 1.2) = 0.4, giving 120 × 40 with (120 − 40) / 2 = 40 rows of bar
    // above and below.
    const Case cases[] = {
        {{100, 100}, {200, 100}, {50, 0, 100, 100}},
        {{100, 100}, {100, 200}, {0, 50, 100, 100}},
        {{300, 100}, {120, 120}, {0, 40, 120, 40}},
    };
    for (const Case& c : cases) {
        PictureConverter converter(c.output, 1);
        Result<AvFramePtr> converted = converter.convert(filled(c.input, Qt::white));
        ASSERT_TRUE(converted.ok());
        const AVFrame* frame = converted.value().get();
        // Steps of three from 1 reach odd and even rows and columns alike, at a ninth of the cost
        // of checking every pixel.
        for (int y = 1; y < c.output.height(); y += 3) {
            for (int x = 1; x < c.output.width(); x += 3) {
                const QPoint p(x, y);
                // Pixels beside the edge may blend.
                if (c.square.adjusted(-2, -2, 2, 2).contains(p) && !c.square.adjusted(2, 2, -2, -2).contains(p))
                    continue;
                const bool inside = c.square.contains(p);
                expectNear(at(frame, x, y), expected(inside ? Qt::white : Qt::black), inside ? "picture" : "bar");
                // One wrong pixel is enough; a misplaced picture would otherwise print a message
                // for thousands of samples.
                if (HasFailure())
                    return;
            }
        }
    }
}
