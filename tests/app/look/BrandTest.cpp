// The shared look: colours, the drawn images and key caps, in light and dark mode.
#include "app/look/Brand.h"
#include "app/controls/Keycap.h"
#include "platform/Appearance.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Renders the mark, the status icon, the recording pill and the key caps, then samples single
// pixels at places worked out from the proportions of each picture. Colours are compared with a
// tolerance, so antialiased edges do not fail a test while a wrong colour or a shifted shape does.
// Palettes made here feed the light, dark and custom cases. Tests that replace the application
// palette first make a guard that puts the old one back, because the palette is shared by the
// whole process.
QPalette paletteOf(QColor window, QColor text)
{
    QPalette palette;
    // Without a colour group, setColor sets the role for active, inactive and disabled alike, so
    // the outcome does not depend on a widget's state.
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

const QPalette kLight = paletteOf(QColor(0xef, 0xef, 0xef), Qt::black);
const QPalette kDark = paletteOf(QColor(0x2a, 0x2a, 0x2e), QColor(0xee, 0xee, 0xee));
// Neither light on dark nor dark on light: a custom scheme.
const QPalette kNeither = paletteOf(QColor(0x20, 0x20, 0x20), QColor(0x30, 0x30, 0x30));

// Each channel is compared by itself, alpha included: with the default 6, reds of 249 and 255 are
// near and 248 and 255 are not. A clear pixel is therefore not near opaque white, whatever its
// colour channels hold.
bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Coordinates are cut down to whole pixels, not rounded: 0.03 * 56 = 1.68 reads row 1. They must
// lie inside the image, which is why the callers assert or know its size.
QColor at(const QImage& image, double x, double y)
{
    return image.pixelColor(static_cast<int>(x), static_cast<int>(y));
}

// Restores the application palette a test changes.
class PaletteGuard {
public:
    // Takes the palette as it is at this moment, so the guard has to be made before the first
    // setPalette of a test.
    PaletteGuard()
        : saved(QApplication::palette())
    {
    }
    // Runs on an early return from a failed ASSERT too, so later tests still start from the old
    // palette.
    ~PaletteGuard() { QApplication::setPalette(saved); }

private:
    QPalette saved;
};

} // namespace

TEST(Brand, AccentColours)
{
    EXPECT_EQ(Brand::coral(), QColor::fromRgbF(1.0f, 0.42f, 0.341f));
    EXPECT_EQ(Brand::coralDeep(), QColor::fromRgbF(0.93f, 0.30f, 0.27f));
    // rgb() leaves the alpha out, so this compares the hue alone; the next line checks the alpha.
    EXPECT_EQ(Brand::coralSoft().rgb(), Brand::coral().rgb());
    // The margin leaves room for 8-bit storage: 36/255 = 0.1412 passes, while the neighbour 35/255
    // = 0.1373 does not.
    EXPECT_NEAR(Brand::coralSoft().alphaF(), 0.14, 0.002);
}

TEST(Brand, GreysFollowTheAppearance)
{
    struct Case {
        const char* name;
        QPalette palette;
        Appearance::Kind kind;
        QColor tile, hover, hairline;
    };
    const QColor white = Qt::white;
    // Works on its own copy of the colour, so the shared white stays opaque.
    const auto alpha = [](QColor c, float a) {
        c.setAlphaF(a);
        return c;
    };
    const Case cases[] = {
        {"light", kLight, Appearance::Kind::light, alpha(Qt::black, 0.035f), alpha(Qt::black, 0.06f),
            alpha(Qt::black, 0.08f)},
        {"dark", kDark, Appearance::Kind::dark, alpha(white, 0.06f), alpha(white, 0.11f), alpha(white, 0.09f)},
        {"neither counts as light", kNeither, Appearance::Kind::neither, alpha(Qt::black, 0.035f),
            alpha(Qt::black, 0.06f), alpha(Qt::black, 0.08f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Appearance::Kind kind = Appearance::of(c.palette);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(Brand::tile(kind), c.tile);
        EXPECT_EQ(Brand::tileHover(kind), c.hover);
        EXPECT_EQ(Brand::hairline(kind), c.hairline);
    }

    // Resolved at the moment of asking: a palette switch shows at once.
    PaletteGuard guard;
    // tile() without an argument looks at the application palette. Switching twice, to dark and
    // then to light, shows that the first answer is not kept.
    QApplication::setPalette(kDark);
    EXPECT_EQ(Brand::tile(), alpha(white, 0.06f));
    QApplication::setPalette(kLight);
    EXPECT_EQ(Brand::tile(), alpha(Qt::black, 0.035f));
}

TEST(Brand, MarkKeepsItsProportionsAtEverySize)
{
    // 56 at ratio 2 and 112 at ratio 1 both give 112 pixels, once by scaling and once by size; the
    // same fractions must hold for both.
    for (const auto& [side, dpr] : {std::pair {56.0, 1.0}, std::pair {112.0, 1.0}, std::pair {56.0, 2.0}}) {
        SCOPED_TRACE(side * dpr);
        const QImage image = Brand::mark(side, dpr);
        const double px = side * dpr;
        // The samples below are fractions of px, so a wrong size has to stop the test before they
        // are read.
        ASSERT_EQ(image.width(), static_cast<int>(px));
        ASSERT_EQ(image.height(), static_cast<int>(px));
        // Rounded corners: the very corner is clear.
        EXPECT_EQ(at(image, 0, 0).alpha(), 0);
        EXPECT_EQ(at(image, px - 1, px - 1).alpha(), 0);
        // Top: coral under a faint white gloss; bottom: the deep coral, no gloss.
        const QColor top = at(image, px / 2, 0.03 * px);
        EXPECT_TRUE(near(top, Brand::coral(), 40)) << top.name().toStdString();
        // Coral has full red and white gloss cannot lower it, while the deep coral has only about
        // 237 (0.93 * 255). This tells the two ends of the body apart in spite of the wide
        // tolerance above.
        EXPECT_GE(top.red(), 250);
        EXPECT_TRUE(near(at(image, px / 2, px - 0.03 * px), Brand::coralDeep(), 12));
        // The ring: white on the circle inset by 0.297 of the side, open in the middle.
        const double radius = (px - 2 * 0.297 * px) / 2;
        for (const auto& [dx, dy] :
            {std::pair {0.0, -1.0}, std::pair {1.0, 0.0}, std::pair {0.0, 1.0}, std::pair {-1.0, 0.0}})
            EXPECT_TRUE(near(at(image, px / 2 + dx * radius, px / 2 + dy * radius), Qt::white, 10));
        const QColor middle = at(image, px / 2, px / 2);
        // The wide 60 rules out even a pale tint of the ring; red above green then shows that the
        // warm body is what fills the middle.
        EXPECT_FALSE(near(middle, Qt::white, 60));
        EXPECT_GT(middle.red(), middle.green());
        // Just outside the ring's line the body shows again.
        EXPECT_FALSE(near(at(image, px / 2, px / 2 - radius - 0.11 * px), Qt::white, 60));
    }

    // The icon draws the same picture for whatever size a window asks.
    const QImage fromIcon = Brand::mark().pixmap(56, 56).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage direct = Brand::mark(56);
    // The loop reads the same x and y from both images, so they must be equally large.
    ASSERT_EQ(fromIcon.size(), direct.size());
    int differing = 0;
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 56; ++x)
            differing += !near(fromIcon.pixelColor(x, y), direct.pixelColor(x, y), 24);
    // 56 * 56 / 50 is 62 in whole numbers, so at most 61 of the 3136 pixels may differ.
    EXPECT_LT(differing, 56 * 56 / 50);
}

TEST(Brand, MarkMatchesTheCommittedReference)
{
    const QImage reference(QStringLiteral(QUOBIX_SOURCE_DIR "/tests/app/look/data/mark-56.png"));
    // A missing or unreadable file gives a null image; stopping here keeps that apart from a
    // changed drawing.
    ASSERT_FALSE(reference.isNull());
    const QImage drawn = Brand::mark(56).convertToFormat(QImage::Format_ARGB32);
    const QImage expected = reference.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(drawn.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            differing += !near(drawn.pixelColor(x, y), expected.pixelColor(x, y), 12);
    // 30 of 3136 pixels is just under one percent.
    EXPECT_LE(differing, 30) << "antialiasing may differ a little; the picture may not";
}

TEST(Brand, StatusIconIsDrawnInTheAskedInkInsideItsSquare)
{
    for (const QColor ink : {QColor(Qt::black), QColor(Qt::white)}) {
        for (const double dpr : {1.0, 2.0}) {
            const QPixmap pixmap = Brand::statusIcon(ink).pixmap(QSize(18, 18), dpr);
            const QImage image = pixmap.toImage();
            // The icon is asked for in logical points, so ratio 2 must give 36 real pixels and not
            // an 18-pixel picture.
            ASSERT_EQ(image.size(), QSize(18, 18) * dpr);
            // The outer square's stroke, the ring's stroke, and the clear gap between them.
            EXPECT_TRUE(near(at(image, 1.5 * dpr, 9 * dpr), ink, 90));
            // Tolerance 90 also covers alpha, so a stroke softened by antialiasing passes down to
            // an alpha of 165. At ratio 1 the samples fall in columns 1 and 5, at ratio 2 in
            // columns 3 and 11.
            EXPECT_TRUE(near(at(image, 5.5 * dpr, 9 * dpr), ink, 90));
            EXPECT_EQ(at(image, 3.5 * dpr, 9 * dpr).alpha(), 0);
            EXPECT_EQ(at(image, 9 * dpr, 9 * dpr).alpha(), 0);
            EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        }
    }
}

TEST(Brand, RecordingPillSizes)
{
    EXPECT_EQ(Brand::recordingPillSize(std::nullopt), QSizeF(24, 18));
    // No text and an empty text are different cases: an empty one still gets the 30 of room around
    // a clock, with a text width of 0.
    EXPECT_EQ(Brand::recordingPillSize(QString()), QSizeF(30, 18));
    const double clock = QFontMetricsF(Brand::pillFont()).horizontalAdvance(QStringLiteral("1:05"));
    // The text width is rounded up before the 30 is added: an advance of 22.3 would give 23 + 30 =
    // 53.
    EXPECT_EQ(Brand::recordingPillSize(QStringLiteral("1:05")), QSizeF(std::ceil(clock) + 30, 18));
    // Digits share one width, so the pill does not jump while the clock runs.
    EXPECT_EQ(Brand::recordingPillSize(QStringLiteral("1:11")), Brand::recordingPillSize(QStringLiteral("8:08")));

    for (const double dpr : {1.0, 2.0}) {
        const QImage pill = Brand::recordingPill(QStringLiteral("12:05"), dpr);
        const QSizeF size = Brand::recordingPillSize(QStringLiteral("12:05"));
        EXPECT_EQ(pill.size(), QSize(std::ceil(size.width() * dpr), 18 * dpr));
        EXPECT_EQ(at(pill, 0, 0).alpha(), 0) << "round ends";
        EXPECT_TRUE(near(at(pill, 12 * dpr, 9 * dpr), Qt::white, 10)) << "stop mark";
        EXPECT_TRUE(near(at(pill, 5 * dpr, 9 * dpr), Brand::coral(), 10));
        // The clock's white glyphs lie right of x 21 and nowhere left of it but the stop mark.
        int whiteAfterText = 0;
        // 21 on the left and 9 on the right make up the 30 around the text, so the scan covers
        // just the clock's width and leaves out the stop mark at x 12.
        for (int x = int(21 * dpr); x < pill.width() - int(9 * dpr); ++x)
            for (int y = int(3 * dpr); y < int(15 * dpr); ++y)
                whiteAfterText += near(pill.pixelColor(x, y), Qt::white, 40);
        EXPECT_GT(whiteAfterText, 10);
    }
    const QImage bare = Brand::recordingPill(std::nullopt);
    EXPECT_EQ(bare.size(), QSize(24, 18));
    EXPECT_TRUE(near(at(bare, 12, 9), Qt::white, 10));
}

TEST(Keycap, LightCapsCastAShadowLineDarkOnesDoNot)
{
    PaletteGuard guard;
    QApplication::setPalette(kLight);
    Keycap cap(QStringLiteral("⌘"));
    // The cap is not shown here, so its style and font must be applied by hand before its size
    // hint is asked.
    cap.ensurePolished();
    cap.resize(cap.sizeHint().expandedTo(cap.minimumSize()));
    // One row more than the cap itself, kept for the shadow line.
    EXPECT_EQ(cap.height(), Keycap::capHeight + 1);
    EXPECT_GE(cap.width(), 20);
    EXPECT_EQ(cap.label->text(), QStringLiteral("⌘"));
    EXPECT_EQ(cap.label->font().pixelSize(), 11);
    EXPECT_FALSE(cap.isDark());

    // DrawChildren alone leaves out the window background, so a pixel in the cleared image has
    // colour only if the cap or its children painted it. Rows count from 0, so row capHeight is
    // the one just under the cap.
    const auto shadowRow = [&cap] {
        QImage image(cap.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        cap.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(cap.width() / 2, Keycap::capHeight);
    };
    EXPECT_GT(shadowRow().alpha(), 0) << "a one-pixel line under the cap";

    // A live switch restyles caps already on screen.
    QApplication::setPalette(kDark);
    // Events posted by the palette change are delivered before the cap is asked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(cap.isDark());
    EXPECT_EQ(shadowRow().alpha(), 0);

    // A long label widens the cap and keeps its insets.
    Keycap wide(QStringLiteral("Пробел"));
    wide.ensurePolished();
    const int text = QFontMetrics(wide.label->font()).horizontalAdvance(QStringLiteral("Пробел"));
    // 10 is the room for both insets together, measured with the label's own font.
    EXPECT_GE(wide.sizeHint().width(), text + 10);
}

TEST(Keycap, RowsKeepOrderAndSpacing)
{
    // The row comes without a parent, so the test owns it; no keys still give a widget with a
    // layout, not null.
    std::unique_ptr<QWidget> empty(Keycap::row({}));
    ASSERT_NE(empty->layout(), nullptr);
    EXPECT_EQ(empty->layout()->count(), 0);

    std::unique_ptr<QWidget> row(Keycap::row({QStringLiteral("⌃"), QStringLiteral("⇧"), QStringLiteral("4")}));
    auto* layout = qobject_cast<QHBoxLayout*>(row->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->spacing(), 3);
    ASSERT_EQ(layout->count(), 3);
    QStringList labels;
    for (int i = 0; i < layout->count(); ++i)
        labels << qobject_cast<Keycap*>(layout->itemAt(i)->widget())->label->text();
    EXPECT_EQ(labels, (QStringList {"⌃", "⇧", "4"}));
}
