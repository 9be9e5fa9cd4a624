// Finishing a captured bitmap, framing a window shot and the backdrop gradients.
#include "ShotTestKit.h"

#include "app/look/Brand.h"
#include "app/prefs/PrefKeys.h"
#include "capture/Backdrop.h"
#include "capture/ShotOutput.h"

#include <QColorSpace>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using ShotOutput::FinishOptions;
using ShotOutput::FrameOptions;

bool near(QColor a, QColor b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

std::string text(QColor c)
{
    return QStringLiteral("(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()).toStdString();
}

// Same size and the same pixels, whatever the formats' and colour spaces' bookkeeping says.
bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

FrameOptions frame(long long padding, long long backdrop, QImage wallpaper = {})
{
    return {0, padding, backdrop, [wallpaper] { return wallpaper; }};
}

} // namespace

TEST(ShotFinish, ReducesOnlyWhenAskedAndTruncatesTheSize)
{
    struct Case {
        QSize size;
        double scale;
        FinishOptions options;
        QSize expectedSize;
        double expectedScale;
        bool untouched; // the very same image, without a redraw
    };
    const Case cases[] = {
        {{2880, 1800}, 2, {true, false, false}, {1440, 900}, 1, false},
        {{1001, 601}, 2, {true, false, false}, {500, 300}, 1, false},
        {{300, 200}, 1, {true, false, false}, {300, 200}, 1, true},
        {{300, 200}, 2, {false, false, false}, {300, 200}, 2, true},
        // Too small to reduce: the capture as it came.
        {{1, 1}, 2, {true, false, false}, {1, 1}, 2, true},
    };
    for (const Case& c : cases) {
        const QImage input = quarters(c.size.width(), c.size.height());
        const Shot shot = ShotOutput::finish(input, c.scale, c.options);
        EXPECT_EQ(shot.image.size(), c.expectedSize) << c.size.width() << "x" << c.size.height() << "@" << c.scale;
        EXPECT_EQ(shot.scale, c.expectedScale) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(shot.image.cacheKey() == input.cacheKey(), c.untouched) << c.size.width() << "x" << c.size.height();
    }
}

TEST(ShotFinish, ReductionAveragesThePixelsItMerges)
{
    QImage checker(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const Shot shot = ShotOutput::finish(checker, 2, {true, false, false});
    ASSERT_EQ(shot.image.size(), QSize(2, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_NEAR(qGray(shot.image.pixel(x, y)), 128, 3) << x << "," << y;
}

TEST(ShotFinish, BorderBlendsTheOutermostPixelsOnce)
{
    const Shot shot = ShotOutput::finish(filled(10, 6, Qt::white), 2, {false, false, true});
    ASSERT_EQ(shot.image.size(), QSize(10, 6));
    EXPECT_EQ(shot.scale, 2);
    const QColor rim(191, 191, 191);
    for (const QPoint edge : {QPoint(0, 0), QPoint(9, 0), QPoint(0, 5), QPoint(9, 5), QPoint(4, 0), QPoint(0, 3),
             QPoint(9, 2), QPoint(5, 5)})
        EXPECT_TRUE(near(shot.image.pixelColor(edge), rim, 1))
            << edge.x() << "," << edge.y() << " " << text(shot.image.pixelColor(edge));
    for (const QPoint inner : {QPoint(1, 1), QPoint(8, 4), QPoint(5, 3)})
        EXPECT_EQ(shot.image.pixelColor(inner), QColor(Qt::white)) << inner.x() << "," << inner.y();

    // Reduced and bordered in one go: the border sits on the reduced picture.
    const Shot both = ShotOutput::finish(filled(20, 12, Qt::white), 2, {true, false, true});
    EXPECT_EQ(both.image.size(), QSize(10, 6));
    EXPECT_TRUE(near(both.image.pixelColor(9, 5), rim, 1));
    EXPECT_EQ(both.image.pixelColor(1, 1), QColor(Qt::white));
}

TEST(ShotFinish, ConvertsToSrgbOnlyWhenAsked)
{
    QImage wide = filled(8, 8, QColor(40, 200, 90));
    wide.setColorSpace(QColorSpace(QColorSpace::DisplayP3));

    const Shot converted = ShotOutput::finish(wide, 1, {false, true, false});
    EXPECT_EQ(converted.image.colorSpace(), QColorSpace(QColorSpace::SRgb));
    const QColor c = converted.image.pixelColor(4, 4);
    EXPECT_FALSE(near(c, QColor(40, 200, 90), 4)) << "Display P3 green is more saturated than sRGB's " << text(c);
    EXPECT_GT(c.green(), 200);

    const Shot kept = ShotOutput::finish(wide, 1, {false, false, true});
    EXPECT_EQ(kept.image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(kept.image.pixelColor(4, 4), QColor(40, 200, 90));
}

TEST(ShotFinish, ReadsTheSwitchesFromThePreferences)
{
    PrefScope prefs; // "shot.scale1x" is on by default
    const QImage input = quarters(40, 20);
    EXPECT_EQ(ShotOutput::finish(input, 2).image.size(), QSize(20, 10));
    prefs.set(PrefKey::shotScale1x, false).set(PrefKey::shotBorder, true);
    const Shot bordered = ShotOutput::finish(input, 2);
    EXPECT_EQ(bordered.image.size(), QSize(40, 20));
    EXPECT_NE(bordered.image.pixelColor(0, 0), input.pixelColor(0, 0));
}

TEST(ShotFrame, PutsTheWindowUntouchedInTheMiddleOfItsMargin)
{
    const QImage window = quarters(1000, 600);
    const QImage framed = ShotOutput::framed(window, 2, frame(40, 3));
    ASSERT_EQ(framed.size(), QSize(1160, 760));
    EXPECT_TRUE(samePixels(framed.copy(80, 80, 1000, 600), window));
    EXPECT_TRUE(near(framed.pixelColor(0, 0), QColor(0x38BDF8))) << text(framed.pixelColor(0, 0));
    EXPECT_TRUE(near(framed.pixelColor(1159, 759), QColor(0x1D4ED8))) << text(framed.pixelColor(1159, 759));
    EXPECT_EQ(framed.colorSpace(), QColorSpace(QColorSpace::SRgb));
}

TEST(ShotFrame, MarginIsClampedToTheSlidersRange)
{
    struct Case {
        long long padding;
        double scale;
        int margin;
    };
    const Case cases[]
        = {{40, 2, 80}, {40, 1.5, 60}, {3, 1.5, 4}, {0, 2, 0}, {-25, 2, 0}, {120, 2, 240}, {5000000, 2, 240}};
    const QImage window = quarters(50, 30);
    for (const Case& c : cases) {
        const QImage framed = ShotOutput::framed(window, c.scale, frame(c.padding, 6));
        EXPECT_EQ(framed.size(), QSize(50 + 2 * c.margin, 30 + 2 * c.margin)) << "padding " << c.padding;
        EXPECT_TRUE(samePixels(framed.copy(c.margin, c.margin, 50, 30), window)) << "padding " << c.padding;
    }
}

TEST(ShotFrame, BackdropShowsThroughTransparentPartsEvenWithoutMargin)
{
    QImage window = filled(20, 20, Qt::transparent);
    window.setPixelColor(10, 10, QColor(30, 60, 220));

    const QImage coral = ShotOutput::framed(window, 2, frame(0, 0));
    ASSERT_EQ(coral.size(), QSize(20, 20));
    EXPECT_TRUE(near(coral.pixelColor(2, 2), Brand::coral(), 1)) << "no wallpaper: coral";
    EXPECT_EQ(coral.pixelColor(10, 10), QColor(30, 60, 220));

    const QImage none = ShotOutput::framed(window, 2, frame(10, 9));
    ASSERT_EQ(none.size(), QSize(60, 60));
    EXPECT_EQ(none.pixelColor(1, 1).alpha(), 0) << "an index outside the table paints nothing";

    FrameOptions off = frame(40, 3);
    off.background = 1;
    EXPECT_EQ(ShotOutput::framed(window, 2, off).cacheKey(), window.cacheKey());
}

TEST(ShotFrame, WallpaperCoversTheCanvasCentred)
{
    // 100 × 50, red left and blue right, on a 100 × 100 canvas: scaled by 2 to 200 × 100 and
    // cut by 50 on either side, so the halves meet in the middle.
    QImage wallpaper(100, 50, QImage::Format_RGB32);
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 50; ++y)
            wallpaper.setPixel(x, y, x < 50 ? qRgb(220, 20, 20) : qRgb(20, 20, 220));
    const QImage framed = ShotOutput::framed(filled(20, 20, Qt::transparent), 1, frame(40, 0, wallpaper));
    ASSERT_EQ(framed.size(), QSize(100, 100));
    for (const int y : {2, 50, 97}) {
        EXPECT_TRUE(near(framed.pixelColor(45, y), QColor(220, 20, 20), 4)) << y << text(framed.pixelColor(45, y));
        EXPECT_TRUE(near(framed.pixelColor(55, y), QColor(20, 20, 220), 4)) << y << text(framed.pixelColor(55, y));
    }
}

TEST(Backdrop, OceanRunsAt45DegreesFromLightTopLeft)
{
    QImage canvas = filled(400, 100, Qt::transparent);
    {
        QPainter painter(&canvas);
        Backdrop::fill(painter, QRectF(canvas.rect()), 3);
    }
    EXPECT_TRUE(near(canvas.pixelColor(0, 0), QColor(0x38BDF8))) << text(canvas.pixelColor(0, 0));
    EXPECT_TRUE(near(canvas.pixelColor(399, 99), QColor(0x1D4ED8))) << text(canvas.pixelColor(399, 99));
    // The colour through the centre runs at 45°; a corner-to-corner gradient would not.
    const QColor centre = canvas.pixelColor(200, 50);
    EXPECT_TRUE(near(canvas.pixelColor(240, 10), centre, 2)) << text(canvas.pixelColor(240, 10));
    EXPECT_TRUE(near(canvas.pixelColor(160, 90), centre, 2)) << text(canvas.pixelColor(160, 90));
    EXPECT_FALSE(near(canvas.pixelColor(240, 50), centre, 6));
}

TEST(Backdrop, StartsAtTheVisualTopLeftUnderAFlippedPainter)
{
    QImage canvas = filled(200, 120, Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.translate(0, 120);
        painter.scale(1, -1); // y grows upwards, as on a canvas of the mark-up editor
        Backdrop::fill(painter, QRectF(20, 10, 160, 100), 2);
    }
    EXPECT_TRUE(near(canvas.pixelColor(20, 10), QColor(0xFFB057), 4)) << text(canvas.pixelColor(20, 10));
    EXPECT_TRUE(near(canvas.pixelColor(179, 109), QColor(0xD6336C), 4)) << text(canvas.pixelColor(179, 109));
    EXPECT_EQ(canvas.pixelColor(10, 5).alpha(), 0) << "nothing outside the rectangle";
}

TEST(Backdrop, MenuListsTheSevenPresetsInOrder)
{
    const QList<std::pair<QString, int>> expected {
        {"Коралл", 1}, {"Закат", 2}, {"Океан", 3}, {"Лес", 4}, {"Сирень", 5}, {"Графит", 6}, {"Светлый", 7}};
    EXPECT_EQ(Backdrop::menu(), expected);
    for (const int outside : {0, -1, 8}) {
        QImage canvas = filled(10, 10, Qt::transparent);
        QPainter painter(&canvas);
        Backdrop::fill(painter, QRectF(canvas.rect()), outside);
        painter.end();
        EXPECT_TRUE(samePixels(canvas, filled(10, 10, Qt::transparent))) << outside;
    }
}
