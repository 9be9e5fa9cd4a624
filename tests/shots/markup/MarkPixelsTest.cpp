// What marks put on the pixels of a picture, on small QImages in image space (y up).
#include "shots/markup/AnnotationRenderer.h"
#include "shots/markup/MarkupTestKit.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <map>

namespace {

using AnnotationRenderer::RenderStyle;

// The first flag turns shadows on. With it off, the pixels around a mark keep their values and can
// be compared exactly.
constexpr RenderStyle kPlain {false, false};

// Noise makes a changed pixel show up and gives neighbouring mosaic blocks different means. The
// fixed seed yields the same picture for the same size, so failures can be repeated. qRgb sets
// full alpha, which keeps the values valid in the premultiplied format.
QImage noise(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
    }
    return image;
}

void render(QImage& image, const QList<Annotation>& marks, const RenderStyle& style = kPlain,
    std::optional<QRectF> canvas = std::nullopt)
{
    // Taken before painting starts: QImage shares its data until one copy is written to, so the
    // source keeps the unmarked pixels for the mosaic to read. The painter is gone when this
    // function returns, before a test looks at the image.
    const QImage source = image;
    ImageSpacePainter painter(image);
    AnnotationRenderer::draw(painter, marks, QSizeF(image.size()), &source, canvas, style);
}

TEST(MarkPixels, MosaicBlocksStartAtTheTopLeftCorner)
{
    // 700 × 700: blocks of 10. The mosaic spans x 103–333, y 100–305 (top edge 305).
    QImage image = noise({700, 700});
    const QImage before = image;
    render(image, {mark(Tool::pixelate, {103, 305}, {333, 100})});

    // Counts blocks from the top-left corner although y points up. The top pixel row is y = 304,
    // hence the − 1: (304 − 304) / 10 = 0, while y = 100 gives 204 / 10 = 20.
    const auto blockOf = [](int x, int y) { return std::pair((x - 103) / 10, (305 - 1 - y) / 10); };
    // Every pixel equals the first pixel of its block; neighbouring blocks differ.
    std::map<std::pair<int, int>, QColor> blocks;
    // Counted and checked once, since 230 × 205 pixels could otherwise report thousands of
    // failures.
    int mismatches = 0;
    for (int y = 100; y < 305; ++y) {
        for (int x = 103; x < 333; ++x) {
            const QColor pixel = pixelAt(image, x, y);
            // emplace keeps the colour already stored, so later pixels of a block are compared
            // with the first one met.
            const auto [it, isNew] = blocks.emplace(blockOf(x, y), pixel);
            if (!isNew && it->second != pixel)
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The height of 205 leaves 5 pixels for the last row, y 100 to 104. Blocks aligned to the
    // image instead of the mark would break the mismatch check above.
    EXPECT_EQ(blocks.size(), 23u * 21u) << "23 columns, 21 rows, the last ones cut by the rectangle";
    const QColor first = blocks[std::pair(0, 0)];
    EXPECT_NE(first, blocks[std::pair(1, 0)]);
    EXPECT_NE(first, blocks[std::pair(0, 1)]);
    // Averaged, not sampled: noise averages towards grey.
    const QColor middle = blocks[std::pair(5, 5)];
    // The mean of 100 noise pixels stays close to 128, while a single pixel would fall between 83
    // and 173 only about one time in three.
    EXPECT_NEAR(middle.red(), 128, 45);
    // Outside the rectangle nothing changes.
    for (const QPoint& outside : {QPoint(102, 200), QPoint(333, 200), QPoint(200, 99), QPoint(200, 305)})
        EXPECT_EQ(pixelAt(image, outside.x(), outside.y()), pixelAt(before, outside.x(), outside.y()));
}

TEST(MarkPixels, MarksThatDrawNothing)
{
    Annotation thinMosaic = mark(Tool::pixelate, {50, 10}, {51, 100});
    Annotation outsideMosaic = mark(Tool::pixelate, {300, 300}, {400, 400});
    Annotation shortArrow = mark(Tool::arrow, {50, 50}, {51, 50});
    Annotation onePointPen = mark(Tool::pen, {50, 50}, {50, 50});
    // A pen is drawn through its list of points, and a path through one point is empty.
    onePointPen.points = {{50, 50}};
    Annotation emptyText = mark(Tool::text, {50, 150}, {50, 150});
    Annotation crop = mark(Tool::crop, {0, 0}, {200, 200});
    Annotation select = mark(Tool::select, {0, 0}, {200, 200});
    const struct {
        const char* name;
        Annotation mark;
    } cases[] = {{"mosaic 1 pixel wide", thinMosaic}, {"mosaic outside the image", outsideMosaic},
        {"arrow of length 1", shortArrow}, {"pen of one point", onePointPen}, {"empty text", emptyText}, {"crop", crop},
        {"select", select}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh picture for each case, so a mark that does draw can't spoil the cases after it.
        QImage image = noise({200, 200});
        const QImage before = image;
        // With both flags on, so a mark that draws nothing can't leave a shadow behind either.
        render(image, {c.mark}, {true, true});
        EXPECT_EQ(image, before);
    }
    // A mosaic without a source picture.
    QImage image = noise({200, 200});
    const QImage before = image;
    {
        // Calls draw directly because render() always passes a source. The inner scope ends the
        // painter before the pictures are compared.
        ImageSpacePainter painter(image);
        AnnotationRenderer::draw(
            painter, {mark(Tool::pixelate, {10, 10}, {150, 150})}, QSizeF(200, 200), nullptr, std::nullopt, kPlain);
    }
    EXPECT_EQ(image, before);
}

TEST(MarkPixels, OverlappingSpotlightsMakeOneHoleInOneDarkening)
{
    QImage image = filledImage({400, 300}, Qt::white);
    // Darkening once per spotlight would take the outside from 255 to 128 and then to 64, and
    // leave each hole at 128 where the other doesn't cover it. The mosaic comes last in the list
    // but still has to lie under the darkening; it averages white to white, so only the darkening
    // can change its level.
    render(image,
        {mark(Tool::spotlight, {50, 50}, {200, 200}), mark(Tool::spotlight, {150, 100}, {300, 250}),
            mark(Tool::pixelate, {320, 20}, {390, 90})});
    const struct {
        const char* name;
        QPoint at;
        int level;
    } cases[] = {
        {"first hole only", {80, 80}, 255},
        {"overlap", {175, 150}, 255},
        {"second hole only", {280, 230}, 255},
        {"outside", {20, 280}, 128},
        {"between the holes", {260, 70}, 128},
        {"a mosaic lies under the darkening", {350, 50}, 128},
    };
    // The point between the holes, (260, 70), lies within the box around both spotlights but in
    // neither of them, so a single hole made from that box would fail here.
    for (const auto& c : cases)
        EXPECT_NEAR(pixelAt(image, c.at.x(), c.at.y()).red(), c.level, 2) << c.name;
}

TEST(MarkPixels, SpotlightDarkensItsCanvasAndNotLaterMarks)
{
    QImage image = filledImage({400, 300}, Qt::white);
    render(image, {mark(Tool::spotlight, {10, 10}, {60, 60}), mark(Tool::filled, {300, 200}, {380, 280}, Qt::red)},
        kPlain, QRectF(0, 0, 200, 300));
    // The canvas covers x 0 to 200 of a picture 400 wide. This point is in it but outside the hole
    // from 10 to 60, so it is darkened; x = 250 below is past the canvas edge and stays white.
    EXPECT_NEAR(pixelAt(image, 100, 100).red(), 128, 2) << "inside the canvas";
    EXPECT_EQ(pixelAt(image, 250, 100), QColor(Qt::white)) << "outside the canvas";
    EXPECT_EQ(pixelAt(image, 340, 240), QColor(Qt::red)) << "drawn after the darkening";
}

TEST(MarkPixels, MarkerMultipliesWithWhatIsUnder)
{
    QImage image = filledImage({200, 100}, Qt::white);
    {
        // The right half is filled over its full height, so it doesn't matter that this painter's
        // y points down. It must end before render() paints on the same image.
        QPainter plain(&image);
        plain.fillRect(100, 0, 100, 100, QColor(0, 0, 255));
    }
    Annotation marker = mark(Tool::marker, {10, 50}, {190, 50}, QColor(255, 255, 0));
    marker.points = {{10, 50}, {190, 50}};
    render(image, {marker});
    // On white: 0.6 white + 0.4 yellow. On blue, multiplying yellow gives black, so red and
    // green stay 0 where a plain blend would give 102.
    const QColor onWhite = pixelAt(image, 50, 50);
    EXPECT_NEAR(onWhite.red(), 255, 2);
    EXPECT_NEAR(onWhite.blue(), 153, 2);
    const QColor onBlue = pixelAt(image, 150, 50);
    EXPECT_LE(onBlue.red(), 2);
    EXPECT_LE(onBlue.green(), 2);
    // Blue is 0.6 × 255 = 153 with a plain blend as well, so this checks the marker's strength;
    // only red and green tell multiplying from blending.
    EXPECT_NEAR(onBlue.blue(), 153, 2);
}

TEST(MarkPixels, ShadowFallsBelowTheMark)
{
    // 900 × 900: u = 5, shadow offset 5 down with blur radius 10.
    const auto shaded = [](bool isShadowOn) {
        QImage image = filledImage({900, 900}, Qt::white);
        render(image, {mark(Tool::filled, {300, 300}, {600, 600}, QColor(0, 160, 0))}, {isShadowOn, true});
        return image;
    };
    const QImage on = shaded(true);
    const QImage off = shaded(false);
    // Both samples lie in the middle of the mark's width, a few pixels off its bottom edge at 300
    // and its top edge at 600, so the difference between them comes from the shadow's offset and
    // not from a corner.
    const int below = pixelAt(on, 450, 296).red();
    const int above = pixelAt(on, 450, 604).red();
    EXPECT_LT(below, 235) << "a visible shadow just under the mark";
    EXPECT_LT(below, above) << "the shadow is offset downwards";
    EXPECT_EQ(pixelAt(on, 450, 450), QColor(0, 160, 0)) << "the mark stays on top of its shadow";
    // The same spot without a shadow is untouched, which ties the darkness measured above to the
    // shadow.
    EXPECT_EQ(pixelAt(off, 450, 296), QColor(Qt::white));
    // The shadow's reach ends near 300 − 5 − 10 = 285, so 250 is well clear of it.
    EXPECT_EQ(pixelAt(on, 450, 250), QColor(Qt::white)) << "the blur fades out";

    // A marker never casts one.
    Annotation marker = mark(Tool::marker, {100, 100}, {800, 100}, QColor(255, 255, 0));
    marker.points = {{100, 100}, {800, 100}};
    QImage image = filledImage({900, 900}, Qt::white);
    render(image, {marker}, {true, true});
    EXPECT_EQ(pixelAt(image, 450, 60), QColor(Qt::white));
}

} // namespace
