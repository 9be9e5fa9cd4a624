// The shared controls: their sizes for a title in a pinned font, and their colours by state
// in light and dark mode, read from what they draw.
#include "app/controls/Alert.h"
#include "app/controls/Chip.h"
#include "app/controls/ControlTestKit.h"
#include "app/controls/HudIcon.h"
#include "app/controls/PillButton.h"
#include "app/controls/ProgressBar.h"
#include "app/look/Brand.h"
#include "app/look/LabelColor.h"
#include "support/QtPrinters.h"

#include <QFontMetricsF>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace ControlTestKit;

namespace {

// Rounded up so that a width built from it never cuts a part of a pixel: an advance of 100.2 gives
// 101. The expected widths below use it, so the controls must round the same way.
int advance(const QFont& font, const QString& text)
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

// The first and last column that holds a pixel near `ink` within rows top..bottom;
// {-1, -1} when none does.
std::pair<int, int> inkColumns(const QImage& image, QColor ink, int top, int bottom, int tolerance = 60)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = top; y <= bottom; ++y) {
            if (near(image.pixelColor(x, y), ink, tolerance)) {
                // Columns are visited from left to right, so the first hit fixes `first` and each
                // later one moves `last`. Empty columns between letters do not matter.
                if (first < 0)
                    first = x;
                last = x;
                // One hit settles the column; this leaves only the loop over rows.
                break;
            }
        }
    }
    return {first, last};
}

// Both ends are included because QRect::right() and bottom() name the last column and row, so a
// 16x16 area is read as 256 pixels. The area must lie inside the image: pixelColor() beyond it
// gives an invalid colour.
int pixelsNear(const QImage& image, QRect area, QColor colour, int tolerance)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += near(image.pixelColor(x, y), colour, tolerance);
    return count;
}

} // namespace

TEST(PillButton, SizeFollowsTheTitleAndColoursFollowTheState)
{
    PinnedLook look;
    const QString title = QStringLiteral("Открыть в редакторе");
    PillButton filled(title, true);
    PillButton plain(title, false);
    // The title plus an 18-px inset on each side: a title 150 px wide makes a button of 186.
    const int expectedWidth = advance(PillButton::titleFont(), title) + 2 * 18;
    EXPECT_EQ(filled.sizeHint(), QSize(expectedWidth, 32));
    EXPECT_EQ(filled.font().pixelSize(), 13);
    filled.resize(filled.sizeHint());
    plain.resize(plain.sizeHint());
    EXPECT_EQ(filled.accessibleName(), title);

    // Sampled on the middle of the top edge, inside the 1-px border.
    const QPoint fillSpot(expectedWidth / 2, 3);
    struct Case {
        const char* name;
        PillButton* button;
        bool hovered, pressed;
        QColor expected;
    };
    // The rows share two buttons and run in order. Each row sets the hover state anew, and the
    // pressed row lets go at its end, so no row depends on what the one before left behind.
    const Case cases[] = {
        {"filled, resting", &filled, false, false, Brand::coral()},
        {"filled, hovered", &filled, true, false, Brand::coralDeep()},
        {"filled, pressed", &filled, true, true, atOpacity(Brand::coralDeep(), 0.8)},
        {"plain, resting", &plain, false, false, Brand::tile(Appearance::Kind::light)},
        {"plain, hovered", &plain, true, false, Brand::tileHover(Appearance::Kind::light)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A leave is sent even to a button that was never entered, which makes resting the known
        // starting point.
        c.hovered ? sendEnter(*c.button) : sendLeave(*c.button);
        if (c.pressed)
            QTest::mousePress(c.button, Qt::LeftButton, {}, QPoint(10, 10));
        const QImage image = picture(*c.button);
        EXPECT_TRUE(near(image.pixelColor(fillSpot), c.expected, 3))
            << image.pixelColor(fillSpot).name(QColor::HexArgb).toStdString();
        // The picture is already taken; the button must let go here, or the rows after it would
        // start with a held press.
        if (c.pressed)
            QTest::mouseRelease(c.button, Qt::LeftButton, {}, QPoint(500, 10));
    }
    // A plain button has a hairline border, a filled one none; both are pills.
    sendLeave(plain);
    const QImage image = picture(plain);
    // The expected pixel is the hairline laid over the tile, because the border is seen together
    // with the fill and not as a colour of its own.
    const QColor border = over(Brand::hairline(Appearance::Kind::light), Brand::tile(Appearance::Kind::light));
    EXPECT_TRUE(near(image.pixelColor(expectedWidth / 2, 0), border, 3))
        << image.pixelColor(expectedWidth / 2, 0).name(QColor::HexArgb).toStdString();
    // A square fill would cover (0, 0), so an alpha of 0 there shows the rounded end.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(picture(filled).pixelColor(0, 0).alpha(), 0);
    // White text on the filled button, inside the insets.
    const QImage filledImage = picture(filled);
    // Rows 8 to 24 of the 32 hold the letters and keep clear of the edges. The limits leave room
    // for the blank sides of glyphs and for smoothing: ink may begin from 1 px before the left
    // inset to 2 px after it, and may end up to 3 px short of the right inset but not beyond it.
    const auto [first, last] = inkColumns(filledImage, Qt::white, 8, 24);
    EXPECT_GE(first, 18 - 1);
    EXPECT_LE(first, 18 + 2);
    EXPECT_LE(last, expectedWidth - 18);
    EXPECT_GE(last, expectedWidth - 18 - 3);
}

TEST(Chip, WidthIsContentPlusInsetsButNeverBelowTheMinimum)
{
    PinnedLook look;
    struct Case {
        const char* name;
        std::optional<QString> symbol;
        QString title;
        bool compact;
        int height;
        int width; // 0: content + both insets
        int inset;
    };
    // The two minimum rows pick content below the floor. An empty compact title would need only 2
    // * 10 = 20 px and gets 24; a regular chip stays at 52 while its title is at most 52 - 2 * 14
    // = 24 px wide.
    const Case cases[] = {
        {"regular, short title: the minimum", std::nullopt, QStringLiteral("Да"), false, 30, 52, 14},
        {"compact, empty title: the minimum", std::nullopt, QString(), true, 24, 24, 10},
        {"regular, long title", std::nullopt, QStringLiteral("Только закреплённые записи"), false, 30, 0, 14},
        {"regular with a symbol", QStringLiteral("pin"), QStringLiteral("Закреплённые"), false, 30, 0, 14},
        {"compact with a symbol", QStringLiteral("pin"), QStringLiteral("Снимки"), true, 24, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chip chip(c.symbol, c.title, c.compact);
        const QSize hint = chip.sizeHint();
        EXPECT_EQ(hint.height(), c.height);
        // Read before the resize below, so the chip must have taken this height by itself when it
        // was built.
        EXPECT_EQ(chip.height(), c.height);
        EXPECT_EQ(chip.font().pixelSize(), c.compact ? 12 : 13);
        // A symbol adds its side and a 6-px gap, and without one neither is counted. With a 16-px
        // symbol and a 90-px title, a regular chip is 16 + 6 + 90 + 2 * 14 = 140 px wide.
        const int content = (c.symbol ? chip.symbolSide() + 6 : 0) + advance(chip.font(), c.title);
        const int expected = c.width ? c.width : content + 2 * c.inset;
        EXPECT_EQ(hint.width(), expected);
        chip.resize(hint);
        // The content is centred: equal room on both sides, the inset when the content sets
        // the width.
        const QRectF drawn = chip.contentRect();
        // QRectF::right() is the true edge, x + width, and not the last column as in QRect, so the
        // two gaps can be compared without a correction of 1.
        EXPECT_NEAR(drawn.left(), chip.width() - drawn.right(), 0.01);
        if (!c.width)
            EXPECT_NEAR(drawn.left(), c.inset, 0.01);
        // What is drawn stays inside the insets.
        if (!c.title.isEmpty()) {
            // An empty title is skipped because it has no ink: inkColumns() would give {-1, -1}
            // and fail the first check. The search leaves out four rows at the top and four at the
            // bottom to miss the border, and its wide tolerance takes in the smoothed edges of
            // thin grey strokes.
            const QImage image = picture(chip);
            const auto [first, last]
                = inkColumns(image, LabelColor::secondary(lightPalette()), 4, chip.height() - 5, 90);
            EXPECT_GE(first, std::floor(drawn.left()) - 1);
            EXPECT_LE(last, std::ceil(drawn.right()) + 1);
            EXPECT_LE(first, drawn.left() + 3);
        }
    }
}

// The chip has two routes to its colours. The fill and the border follow isOn at each paint, while
// the title follows showsOn(), which changes only in refresh(). After a change in what isOn
// returns, the chip therefore looks half changed until refresh() is called.
TEST(Chip, TitleColourChangesOnlyAtRefreshAndFillAtTheNextRepaint)
{
    PinnedLook look;
    Chip chip(QStringLiteral("pin"), QStringLiteral("Закреплённые"), false);
    chip.resize(chip.sizeHint());
    // toAlignedRect() grows the fractional rectangle outwards to whole pixels, so no edge of a
    // letter is lost; then six rows are cut from the top and six from the bottom.
    const QRect titleArea = chip.titleRect().toAlignedRect().adjusted(0, 6, 0, -6);
    const QRect symbolArea = chip.symbolRect().toAlignedRect();
    const QPoint fillSpot(chip.width() / 2, 2);
    const auto coralTitlePixels = [&](const QImage& image) { return pixelsNear(image, titleArea, Brand::coral(), 40); };

    QImage image = picture(chip);
    EXPECT_TRUE(near(image.pixelColor(fillSpot), Brand::tile(Appearance::Kind::light), 3));
    EXPECT_EQ(coralTitlePixels(image), 0);
    EXPECT_GT(pixelsNear(image, symbolArea, LabelColor::secondary(lightPalette()), 60), 0);

    bool on = true;
    // `on` is captured by reference, so setting it to false later changes the answer without
    // assigning isOn again.
    chip.isOn = [&] { return on; };
    image = picture(chip);
    EXPECT_FALSE(chip.showsOn());
    EXPECT_EQ(coralTitlePixels(image), 0) << "the title waits for refresh()";
    EXPECT_TRUE(near(image.pixelColor(fillSpot), Brand::coralSoft(), 3)) << "the fill follows at the repaint";
    // Row 0 shows the coral border at 60% over the soft fill, so the expected colour is made from
    // both.
    const QColor border = over(atOpacity(Brand::coral(), 0.6), Brand::coralSoft());
    EXPECT_TRUE(near(image.pixelColor(chip.width() / 2, 0), border, 4)) << "coral border";

    chip.refresh();
    EXPECT_TRUE(chip.showsOn());
    image = picture(chip);
    // More than 10 pixels are asked for, so that a few blended ones do not pass for a coral title.
    EXPECT_GT(coralTitlePixels(image), 10);
    EXPECT_GT(pixelsNear(image, symbolArea, Brand::coral(), 40), 0);

    // Under the pointer an "on" chip keeps its fill; an "off" one turns to the hover grey.
    sendEnter(chip);
    EXPECT_TRUE(near(picture(chip).pixelColor(fillSpot), Brand::coralSoft(), 3));
    // No leave has been sent, so the chip is still under the pointer and must turn to the hover
    // grey and not to the resting tile.
    on = false;
    chip.refresh();
    EXPECT_TRUE(near(picture(chip).pixelColor(fillSpot), Brand::tileHover(Appearance::Kind::light), 3));
}

TEST(Chip, GreysFollowTheAppearanceAtPaintTime)
{
    PinnedLook look;
    Chip chip(std::nullopt, QStringLiteral("Все"), true);
    chip.resize(chip.sizeHint());
    const QPoint fillSpot(chip.width() / 2, 2);
    showUnreachable(chip); // the application's palette reaches windows that exist
    EXPECT_TRUE(near(picture(chip).pixelColor(fillSpot), Brand::tile(Appearance::Kind::light), 3));
    QApplication::setPalette(darkPalette());
    QCoreApplication::processEvents(); // the change reaches windows through their event queue
    // The chip was built and first drawn in light mode; a grey stored at either moment would still
    // be the light one here.
    EXPECT_TRUE(near(picture(chip).pixelColor(fillSpot), Brand::tile(Appearance::Kind::dark), 3));
}

TEST(HudIcon, BackgroundByState)
{
    struct Case {
        const char* name;
        bool solid, active, hovered;
        QColor expected;
    };
    // Taken together the rows fix a ranking: active wins over hover, and hover wins over the solid
    // fill. No row combines solid with active.
    const Case cases[] = {
        {"plain, resting: clear", false, false, false, Qt::transparent},
        {"plain, hovered", false, false, true, QColor::fromRgbF(1, 1, 1, 0.14f)},
        {"solid, resting", true, false, false, QColor::fromRgbF(0, 0, 0, 0.6f)},
        {"solid, hovered: the light fill", true, false, true, QColor::fromRgbF(1, 1, 1, 0.14f)},
        {"active, resting", false, true, false, Brand::coral()},
        {"active, hovered: keeps its coral", false, true, true, Brand::coral()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HudIcon icon(QStringLiteral("pin"), QStringLiteral("Закрепить"), c.solid);
        EXPECT_EQ(icon.size(), QSize(34, 34));
        icon.setActive(c.active);
        if (c.hovered)
            sendEnter(icon);
        // The colour the icon reports is compared exactly; the drawn pixel below gets a tolerance
        // of 3 for rounding during painting.
        EXPECT_EQ(icon.background(), c.expected);
        // Sampled away from the symbol, inside the rounded shape.
        const QImage image = picture(icon);
        // Column 17 is the middle of the 34-px icon, and row 4 lies above the symbol, whose area
        // begins at row 9.
        EXPECT_TRUE(near(image.pixelColor(17, 4), c.expected, 3))
            << image.pixelColor(17, 4).name(QColor::HexArgb).toStdString();
        // Solid is a circle, the others a rounded square.
        EXPECT_EQ(image.pixelColor(3, 3).alpha() == 0, c.solid || c.expected.alpha() == 0);
    }
}

TEST(HudIcon, SymbolTipAndPressedOpacity)
{
    HudIcon icon(QStringLiteral("pin"), QStringLiteral("Закрепить"), true);
    EXPECT_EQ(icon.toolTip(), "Закрепить");
    EXPECT_EQ(icon.accessibleName(), "Закрепить");
    // A 16-px symbol centred in 34 px starts at (34 - 16) / 2 = 9.
    const QRect symbolArea(9, 9, 16, 16);
    EXPECT_GT(pixelsNear(picture(icon), symbolArea, QColor(242, 242, 242), 20), 5) << "a white symbol";

    QTest::mousePress(&icon, Qt::LeftButton, {}, QPoint(17, 17));
    // No enter is sent, so the colour being dimmed is the resting solid black and not the light
    // hover fill.
    EXPECT_TRUE(near(picture(icon).pixelColor(17, 4), atOpacity(QColor::fromRgbF(0, 0, 0, 0.6f), 0.7), 3));
    QTest::mouseRelease(&icon, Qt::LeftButton, {}, QPoint(17, 17));

    // One call replaces the symbol and the text, and the text has to reach both the tip and the
    // accessible name.
    icon.set(QStringLiteral("scissors"), QStringLiteral("Вырезать"));
    EXPECT_EQ(icon.toolTip(), "Вырезать");
    EXPECT_EQ(icon.accessibleName(), "Вырезать");
    EXPECT_EQ(icon.symbol(), "scissors");
    // A name the icon set does not have shows no symbol at all.
    icon.set(QStringLiteral("no.such.symbol"), QStringLiteral("Нет"));
    // The tolerance is 60 here against 20 above, so that even faint traces of the former symbol
    // would be counted.
    EXPECT_EQ(pixelsNear(picture(icon), symbolArea, QColor(242, 242, 242), 60), 0);
}

TEST(ProgressBar, FillIsClampedAndLeftAligned)
{
    PinnedLook look;
    ProgressBar bar;
    bar.resize(200, 8);
    EXPECT_EQ(bar.progress(), 0);
    struct Case {
        double progress;
        double width;
    };
    // On a bar 200 px wide 0.25 fills 50 px, while -0.5 is held at 0 and 1.7 at 200. NaN needs
    // care of its own: each comparison with it is false, so a clamp made of comparisons alone
    // would pass it on.
    for (const Case c :
        {Case {-0.5, 0}, Case {0, 0}, Case {0.25, 50}, Case {1, 200}, Case {1.7, 200}, Case {std::nan(""), 0}}) {
        SCOPED_TRACE(c.progress);
        bar.setProgress(c.progress);
        EXPECT_EQ(bar.fillRect(), QRectF(0, 0, c.width, 8));
        const QImage image = picture(bar);
        const QColor track = Brand::tileHover(Appearance::Kind::light);
        // Left of the fill's end coral, right of it the track; both ends round.
        if (c.width > 0)
            EXPECT_TRUE(near(image.pixelColor(int(c.width) - 5, 4), Brand::coral(), 3));
        // The samples lie 5 px to either side of the fill's end, at 45 and 55 for a 50-px fill. A
        // full bar skips this one, because column 205 is outside the image.
        if (c.width < 200)
            EXPECT_TRUE(near(image.pixelColor(int(c.width) + 5, 4), track, 3));
        // Opposite corners are checked, one at each end; the limit of 40 leaves room for
        // smoothing.
        EXPECT_LT(image.pixelColor(0, 0).alpha(), 40);
        EXPECT_LT(image.pixelColor(199, 7).alpha(), 40);
    }
    bar.setProgress(0.25);
    // Column 49 is the last of the 50-px fill and row 0 its top, so this is the fill's upper right
    // corner, which a square end would cover fully.
    EXPECT_LT(picture(bar).pixelColor(49, 0).alpha(), 200) << "the fill's right end is round too";
}

// Every button of an alert shows its whole title inside its frame, with the button's own
// margins, in the dialogs that have the longest titles.
TEST(Alert, ButtonTitlesFitInsideTheButtons)
{
    const QList<QStringList> rows {
        {QStringLiteral("Прислать ссылку"), QStringLiteral("Отмена")},
        {QStringLiteral("Выйти"), QStringLiteral("Отмена")},
        {QStringLiteral("OK")},
    };
    for (const QStringList& titles : rows) {
        SCOPED_TRACE(titles.join(QLatin1Char('|')).toStdString());
        Alert alert(QStringLiteral("Вход в Quobix"),
            QStringLiteral("Пришлём на почту ссылку для входа. Аккаунт тот же, что в расширении Quobix."), titles);
        alert.show();
        // The widths below are meaningful only after the layout has run, so the window has to be
        // shown first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&alert));
        const QList<QPushButton*> buttons = alert.findChildren<QPushButton*>();
        // findChildren() searches at every depth, so the count also shows that the alert has no
        // push button beyond the given titles.
        ASSERT_EQ(buttons.size(), titles.size());
        for (QPushButton* button : buttons) {
            QStyleOptionButton option;
            // This gives the option the button's rectangle, state and font metrics; without it the
            // style would work from an empty rectangle.
            option.initFrom(button);
            // The style answers with the area left for the label inside its own frame and margins.
            // Comparing the text with the whole button would miss a title that runs into the
            // frame.
            const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
            EXPECT_GE(contents.width(), textWidth) << button->text().toStdString();
            // This catches a layout that squeezed the button: below its size hint it would have
            // given up some of the room it asked for.
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
        alert.hide();
    }
}
