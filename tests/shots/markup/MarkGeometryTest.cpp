/*
 * Checks the arithmetic behind the marks: sizes derived from the image, the tool table, distances
 * to a segment, arrow shapes, stroke smoothing and colour names. Nothing is painted; the tests
 * pass literal input to functions and compare the numbers, paths or names that come back. Several
 * run a table of cases through one loop and put the case into the trace or failure message. They
 * share no state, so their order doesn't matter. Where a later index or dereference depends on a
 * result, ASSERT stops the test first, while EXPECT lets the other checks go on.
 */
#include "shots/markup/ColorNames.h"
#include "shots/markup/MarkMetrics.h"
#include "shots/markup/MarkPainters.h"
#include "shots/markup/StrokeGeometry.h"
#include "shots/markup/Tool.h"

#include <QPainterPath>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// The smaller side drives each size: the unit is side / 180 but at least 2, the text unit side /
// 26 but at least 13, the mosaic block side / 70 rounded but at least 8. For a side of 100 the
// quotients are 0.56, 3.8 and 1.4, so the floors take over.
TEST(MarkMetrics, SizesFollowTheImageAboveAFloor)
{
    struct Case {
        QSizeF image;
        qreal unit, textUnit, block;
    };
    const Case cases[] = {
        {{1000, 600}, 600 / 180.0, 600 / 26.0, 9},     // 600 / 70 = 8.57 → 9
        {{200, 100}, 2, 13, 8},                        // floors
        {{100, 200}, 2, 13, 8},                        // the smaller side counts, whichever it is
        {{3000, 2000}, 2000 / 180.0, 2000 / 26.0, 29}, // 28.57 → 29
        {{3840, 2160}, 12, 2160 / 26.0, 31},           // 30.86 → 31
        {{1050, 1050}, 1050 / 180.0, 1050 / 26.0, 15}, // exactly 15
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.width() << "x" << c.image.height());
        EXPECT_DOUBLE_EQ(MarkMetrics::unit(c.image), c.unit);
        EXPECT_DOUBLE_EQ(MarkMetrics::textUnit(c.image), c.textUnit);
        EXPECT_EQ(MarkPainters::mosaicBlock(c.image), c.block);
    }
    EXPECT_DOUBLE_EQ(MarkMetrics::lineWidth({1000, 600}, 1.7), 1.7 * 600 / 180.0);
    EXPECT_DOUBLE_EQ(MarkMetrics::typeSize({200, 100}, 1.7), 13 * std::sqrt(1.7));
}

TEST(ToolTable, RawValuesLettersAndKeyPositions)
{
    // Rows stand in the order of Tools::all(), which is also the order of the raw values; the loop
    // compares by index, so a new tool needs its row at the same place.
    const struct {
        Tool tool;
        int raw;
        const char* letter;
        std::uint32_t keyCode;
        bool isBox;
    } rows[] = {
        {Tool::crop, 0, "C", 8, true},
        {Tool::select, 1, "V", 9, false},
        {Tool::rect, 2, "R", 15, true},
        {Tool::filled, 3, "F", 3, true},
        {Tool::ellipse, 4, "O", 31, true},
        {Tool::line, 5, "L", 37, false},
        {Tool::arrow, 6, "A", 0, false},
        {Tool::text, 7, "T", 17, false},
        {Tool::pixelate, 8, "X", 7, true},
        {Tool::spotlight, 9, "S", 1, true},
        {Tool::counter, 10, "N", 45, false},
        {Tool::pen, 11, "P", 35, false},
        {Tool::marker, 12, "H", 4, false},
    };
    // The loop indexes Tools::all() by row number, so a shorter list has to end the test here.
    ASSERT_EQ(Tools::all().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].letter);
        EXPECT_EQ(Tools::all()[i], rows[i].tool);
        EXPECT_EQ(Tools::fromRaw(rows[i].raw), rows[i].tool);
        EXPECT_EQ(Tools::letter(rows[i].tool), QString::fromLatin1(rows[i].letter));
        EXPECT_EQ(Tools::keyCode(rows[i].tool), rows[i].keyCode);
        // The lookup has to work in both directions, so no two tools may share a key code. Code 0
        // belongs to the arrow: zero is a real key and can't stand for "none".
        EXPECT_EQ(Tools::forKeyCode(rows[i].keyCode), rows[i].tool);
        EXPECT_EQ(Tools::isBox(rows[i].tool), rows[i].isBox);
    }
    // The values just below and just above the valid range 0 to 12.
    EXPECT_EQ(Tools::fromRaw(-1), std::nullopt);
    EXPECT_EQ(Tools::fromRaw(13), std::nullopt);
    EXPECT_EQ(Tools::forKeyCode(6), std::nullopt) << "Z is no tool";
}

TEST(StrokeGeometry, DistanceToSegment)
{
    struct Case {
        QPointF p, a, b;
        qreal distance;
    };
    // Distances are to the segment, not to the endless line through it: (-3, 4) is 4 away from the
    // line but 5 from the segment's end (0, 0). With equal end points a projection would divide by
    // a squared length of 0, so that case needs the distance to the point itself.
    const Case cases[] = {
        {{5, 3}, {0, 0}, {10, 0}, 3},                   // above the middle
        {{-3, 4}, {0, 0}, {10, 0}, 5},                  // beyond the start: to the end point
        {{13, -4}, {0, 0}, {10, 0}, 5},                 // beyond the end
        {{3, 4}, {1, 1}, {1, 1}, std::hypot(2.0, 3.0)}, // a segment without length
        {{0, 0}, {-5, 5}, {5, -5}, 0},                  // on a diagonal
    };
    for (const Case& c : cases)
        EXPECT_NEAR(StrokeGeometry::distance(c.p, c.a, c.b), c.distance, 1e-9);
}

TEST(StrokeGeometry, ArrowHeadsAndShafts)
{
    // Head length min(6 w, 0.32 L): 24 for w = 4, and 32 for w = 10 on a 100-long arrow.
    const auto thin = StrokeGeometry::arrowShape({0, 0}, {100, 0}, 4, 0);
    // The result can be empty, so it is checked before each dereference.
    ASSERT_TRUE(thin);
    EXPECT_DOUBLE_EQ(thin->headLength, 24);
    // A filled head hides the end of the shaft. Its back corners lie at x = 100 − 24 × cos(π / 7)
    // ≈ 78.4 and the shaft ends at 82, so the two overlap without a gap and the shaft's blunt end
    // stays behind the tip.
    EXPECT_NEAR(thin->shaftEnd.x(), 100 - 0.75 * 24, 1e-9);
    EXPECT_EQ(thin->shaftStart, QPointF(0, 0));
    const qreal spread = std::numbers::pi / 7;
    EXPECT_NEAR(thin->p1.x(), 100 - 24 * std::cos(spread), 1e-9);
    EXPECT_NEAR(thin->p1.y(), 24 * std::sin(spread), 1e-9);
    EXPECT_NEAR(thin->p2.y(), -24 * std::sin(spread), 1e-9);
    EXPECT_FALSE(thin->isOpenHead);
    EXPECT_FALSE(thin->hasTailHead);

    const auto wide = StrokeGeometry::arrowShape({0, 0}, {100, 0}, 10, 0);
    ASSERT_TRUE(wide);
    // 6 × 10 = 60 would take up more than half of the arrow, so the limit 0.32 × 100 applies.
    EXPECT_DOUBLE_EQ(wide->headLength, 32);

    // Open head: the shaft runs to the tip.
    const auto open = StrokeGeometry::arrowShape({0, 0}, {100, 0}, 4, 1);
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->isOpenHead);
    EXPECT_EQ(open->shaftEnd, QPointF(100, 0));

    // Both ends: filled heads, the shaft 0.75 h short of each tip; the tail head points back.
    const auto both = StrokeGeometry::arrowShape({0, 0}, {0, 100}, 4, 2);
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->hasTailHead);
    EXPECT_FALSE(both->isOpenHead);
    EXPECT_NEAR(both->shaftStart.y(), 18, 1e-9);
    EXPECT_NEAR(both->shaftEnd.y(), 82, 1e-9);
    EXPECT_EQ(both->tailTip, QPointF(0, 0));
    // The tail tip is at y = 0 and the arrow runs towards y = 100, so the corners of a head
    // pointing back lie on the positive side, over the shaft.
    EXPECT_GT(both->tailP1.y(), 0);
    EXPECT_GT(both->tailP2.y(), 0);

    // An unknown style draws like style 0.
    const auto odd = StrokeGeometry::arrowShape({0, 0}, {100, 0}, 4, 7);
    ASSERT_TRUE(odd);
    EXPECT_NEAR(odd->shaftEnd.x(), 82, 1e-9);

    // The limit is strict: an arrow must be longer than 1, so 1 gives no shape and 1.01 does.
    EXPECT_FALSE(StrokeGeometry::arrowShape({0, 0}, {1, 0}, 4, 0)) << "length 1 draws nothing";
    EXPECT_FALSE(StrokeGeometry::arrowShape({5, 5}, {5, 5}, 4, 0));
    EXPECT_TRUE(StrokeGeometry::arrowShape({0, 0}, {1.01, 0}, 4, 0));
}

TEST(StrokeGeometry, SmoothingAveragesInnerPointsAndCurvesThroughMidpoints)
{
    // An inner point becomes the mean of itself and two neighbours on either side; the first two
    // and last two points lack such neighbours and stay. The means must come from the original
    // points: point 3 is (0 + 10 + 0 + 10 + 0) / 5 = 4, but would be 2.8 if point 2 had already
    // been replaced by its own mean.
    const QList<QPointF> seven = {{0, 0}, {10, 0}, {20, 10}, {30, 0}, {40, 10}, {50, 0}, {60, 0}};
    const QList<QPointF> averaged = StrokeGeometry::averaged(seven);
    ASSERT_EQ(averaged.size(), 7);
    EXPECT_EQ(averaged[0], seven[0]);
    EXPECT_EQ(averaged[1], seven[1]);
    EXPECT_EQ(averaged[5], seven[5]);
    EXPECT_EQ(averaged[6], seven[6]);
    EXPECT_EQ(averaged[2], QPointF(20, 4)); // mean of points 0 to 4
    EXPECT_EQ(averaged[3], QPointF(30, 4));
    EXPECT_EQ(averaged[4], QPointF(40, 4));
    EXPECT_TRUE(StrokeGeometry::averaged({}).isEmpty());
    const QList<QPointF> four = {{0, 0}, {1, 5}, {2, 0}, {3, 5}};
    EXPECT_EQ(StrokeGeometry::averaged(four), four) << "too short to have inner points";

    // Two points: one straight segment.
    const QPainterPath two = StrokeGeometry::strokePath({{0, 0}, {10, 0}}, true);
    // The initial move counts as an element, so one segment makes two.
    ASSERT_EQ(two.elementCount(), 2);
    EXPECT_TRUE(two.elementAt(1).isLineTo());
    // Three points: one curve to the midpoint of the last two, then a line to the last.
    const QPainterPath three = StrokeGeometry::strokePath({{0, 0}, {10, 10}, {20, 0}}, true);
    ASSERT_EQ(three.elementCount(), 5); // move, cubic (control, control, end), line
    EXPECT_EQ(three.elementAt(1).type, QPainterPath::CurveToElement);
    // Element 3 is the end of the curve, after its two control points: the midpoint of (10, 10)
    // and (20, 0).
    EXPECT_EQ(QPointF(three.elementAt(3)), QPointF(15, 5));
    EXPECT_TRUE(three.elementAt(4).isLineTo());
    EXPECT_EQ(QPointF(three.elementAt(4)), QPointF(20, 0));
    // Without smoothing: straight lines through every point.
    const QPainterPath straight = StrokeGeometry::strokePath({{0, 0}, {10, 10}, {20, 0}}, false);
    ASSERT_EQ(straight.elementCount(), 3);
    EXPECT_TRUE(straight.elementAt(2).isLineTo());
    // QPainterPath also calls a path empty when it holds just a move, so this asks that nothing is
    // drawn, not that there are no elements.
    EXPECT_TRUE(StrokeGeometry::strokePath({{0, 0}}, true).isEmpty());
}

TEST(ColorNames, NearestRowNamesTheColour)
{
    struct Case {
        QColor color;
        const char* name;
    };
    const Case cases[] = {
        {QColor::fromRgbF(1, 0, 0), "Красный"}, {QColor::fromRgbF(1.0f, 0.42f, 0.34f), "Коралловый"},
        {QColor(255, 220, 30), "Жёлтый"}, {QColor(10, 10, 10), "Чёрный"}, {QColor(250, 250, 250), "Белый"},
        {QColor(130, 135, 140), "Серый"}, {QColor(20, 80, 240), "Синий"}, {QColor(128, 77, 38), "Коричневый"},
        {QColor::fromHsvF(0.5f, 0.87f, 0.75f), "Бирюзовый"}, // another colour model converts first
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorNames::name(c.color).toStdString(), c.name) << c.color.name().toStdString();
    // The components of an invalid colour read as black, so without a check of its validity it
    // would get black's name.
    EXPECT_TRUE(ColorNames::name(QColor()).isEmpty());
    ASSERT_EQ(ColorNames::table().size(), 14);
    // Each row must be its own nearest match, so two rows with different names can't have the same
    // colour.
    for (const ColorNames::Named& row : ColorNames::table())
        EXPECT_EQ(ColorNames::name(row.color), row.name);
}

TEST(ColorNames, ContrastIsBlackOnlyOnLightColours)
{
    struct Case {
        QColor color;
        QColor expected;
    };
    // For a grey the luma equals its level, so 0.64 and 0.66 enclose the limit from both sides.
    // The invalid colour is treated like black and gets white.
    const Case cases[] = {
        {QColor(0, 0, 0), Qt::white},
        {QColor::fromRgbF(1.0f, 0.86f, 0.1f), Qt::black}, // luma 0.815
        {QColor(255, 255, 255), Qt::black},
        {QColor::fromRgbF(1.0f, 0.42f, 0.34f), Qt::white}, // luma 0.585
        {QColor::fromRgbF(0.64f, 0.64f, 0.64f), Qt::white},
        {QColor::fromRgbF(0.66f, 0.66f, 0.66f), Qt::black},
        {QColor(), Qt::white},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorNames::contrast(c.color), c.expected) << c.color.name().toStdString();
}

} // namespace
