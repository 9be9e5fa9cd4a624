// The selection's arithmetic without any window: drags with Shift, Alt and Space, the
// pointer held to the screen, the 4-pt minimum and the cut at the screen's edge; where the
// size label and the loupe go; the loupe's pixels; and cutting frozen pictures.
#include "capture/SelectionModel.h"
#include "capture/FreezeFrame.h"
#include "capture/SelectionGeometry.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Feeds plain numbers to SelectionModel, SelectionGeometry and FreezeFrame and compares the
// rectangles and pixels that come back. Points on the screen have their origin at the lower left
// with y growing upwards, while pictures count rows from the top, and many expected values turn on
// that flip. A drag case is a list of steps replayed on one model, with the selection checked
// before the last step and the result after it. Crops are checked against pictures whose pixels
// encode their own position. Rectangles are compared as text, so a failure prints them readably.
std::string str(const QRectF& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

std::string str(const std::optional<QRectF>& r)
{
    // "none" and an empty rectangle give different texts, so the tests keep "no drag" apart from
    // "a drag that came to nothing".
    return r ? str(*r) : std::string("none");
}

// One step of a drag on a 1000 × 800 screen.
struct Step {
    enum Kind { press, move, modifiers, space, release } kind;
    QPointF point;
    // For a space step this field holds whether the space bar is down.
    bool shift = false;
    bool alt = false;
};

Step press(double x, double y)
{
    return {Step::press, {x, y}};
}
Step move(double x, double y)
{
    return {Step::move, {x, y}};
}
Step mods(bool shift, bool alt)
{
    return {Step::modifiers, {}, shift, alt};
}
Step space(bool held)
{
    return {Step::space, {}, held};
}
Step release()
{
    return {Step::release, {}};
}

struct DragCase {
    const char* name;
    std::vector<Step> steps;
    // No value means that the selection is not checked, not that there should be none.
    std::optional<QRectF> selectionBeforeRelease; // checked before the last step
    // An empty rectangle is a drag that ended without a usable selection; no value means that no
    // drag was under way.
    std::optional<QRectF> reported;               // what release gives
};

void PrintTo(const DragCase& c, std::ostream* out)
{
    *out << c.name;
}

class SelectionModelDrags : public testing::TestWithParam<DragCase> {};

TEST_P(SelectionModelDrags, GiveTheExpectedRectangle)
{
    const DragCase& c = GetParam();
    SelectionModel model(QSizeF(1000, 800));
    std::optional<QRectF> reported;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        // The last step of the cases is the release, so this sees the selection before it is cut
        // to the screen and measured.
        if (i + 1 == c.steps.size() && c.selectionBeforeRelease)
            EXPECT_EQ(str(model.selection()), str(*c.selectionBeforeRelease));
        switch (step.kind) {
        case Step::press:
            model.press(step.point);
            break;
        case Step::move:
            model.follow(step.point);
            break;
        case Step::modifiers:
            model.setModifiers(step.shift, step.alt);
            break;
        case Step::space:
            model.setMoving(step.shift);
            break;
        case Step::release:
            reported = model.release();
            break;
        }
    }
    EXPECT_EQ(str(reported), str(c.reported));
    // This must also hold when a release came without a press.
    EXPECT_FALSE(model.isDragging());
}

// Shift makes a square of the longer side: 200 × 50 becomes 200 × 200. Alt mirrors the drag around
// the start: 20 and 30 away from (500, 500) give 40 × 60 from (480, 470). With space held the
// selection moves along with the pointer: from (200, 150) to (50, 50) takes (100, 100) to (-50,
// 0), past the edge, and the release then cuts 100 × 50 down to 50 × 50. One side under 4 is
// enough for an empty result, as with 3.9 × 100.
INSTANTIATE_TEST_SUITE_P(Table, SelectionModelDrags,
    testing::Values(
        DragCase {"plain", {press(100, 100), move(300, 250), release()}, std::nullopt, QRectF(100, 100, 200, 150)},
        DragCase {
            "towardsTheOrigin", {press(300, 250), move(100, 100), release()}, std::nullopt, QRectF(100, 100, 200, 150)},
        DragCase {"fromCentre", {press(500, 500), mods(false, true), move(520, 530), release()}, std::nullopt,
            QRectF(480, 470, 40, 60)},
        DragCase {"shiftMidDragThenReleased",
            {press(100, 100), move(300, 150), mods(true, false), move(300, 150), mods(false, false), release()},
            QRectF(100, 100, 200, 50), QRectF(100, 100, 200, 50)},
        DragCase {"shiftHeldToTheEnd", {press(100, 100), move(300, 150), mods(true, false), release()},
            QRectF(100, 100, 200, 200), QRectF(100, 100, 200, 200)},
        DragCase {"shiftDownLeftKeepsTheFixedCorner", {press(400, 400), mods(true, false), move(350, 300), release()},
            std::nullopt, QRectF(300, 300, 100, 100)},
        DragCase {"shiftAndAltSquareAroundTheStart", {press(500, 500), mods(true, true), move(520, 530), release()},
            std::nullopt, QRectF(470, 470, 60, 60)},
        DragCase {"spaceMovesThenResizes",
            {press(100, 100), move(200, 200), space(true), move(250, 220), space(false), move(300, 300), release()},
            QRectF(150, 120, 150, 180), QRectF(150, 120, 150, 180)},
        DragCase {"pointerHeldAtTheEdges", {press(900, 700), move(1500, 2000), release()}, QRectF(900, 700, 100, 100),
            QRectF(900, 700, 100, 100)},
        DragCase {"pointerHeldAtZero", {press(50, 60), move(-40, -90), release()}, std::nullopt, QRectF(0, 0, 50, 60)},
        DragCase {"movedPastTheEdgeIsCut",
            {press(950, 700), move(850, 650), space(true), move(900, 650), move(950, 650), release()},
            QRectF(950, 650, 100, 50), QRectF(950, 650, 50, 50)},
        DragCase {"movedPastTheOriginIsCut", {press(100, 100), move(200, 150), space(true), move(50, 50), release()},
            QRectF(-50, 0, 100, 50), QRectF(0, 0, 50, 50)},
        DragCase {"movedWhollyOffIsNothing", {press(900, 600), move(800, 500), space(true), move(1000, 800), release()},
            QRectF(1000, 800, 100, 100), QRectF()},
        DragCase {"clickWithoutDrag", {press(100, 100), release()}, std::nullopt, QRectF()},
        DragCase {"justUnderFour", {press(100, 100), move(103.9, 200), release()}, std::nullopt, QRectF()},
        DragCase {"exactlyFour", {press(100, 100), move(104, 104), release()}, std::nullopt, QRectF(100, 100, 4, 4)},
        DragCase {"releaseWithoutPress", {move(10, 10), release()}, std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST(SelectionModel, AReleasedDragReportsOnce)
{
    SelectionModel model(QSizeF(500, 500));
    model.press(QPointF(10, 10));
    model.follow(QPointF(60, 60));
    EXPECT_TRUE(model.release().has_value());
    // The first release ends the drag, so a second one has nothing to report.
    EXPECT_FALSE(model.release().has_value());
}

TEST(SelectionGeometry, SizeTextTruncates)
{
    // 320.9 gives 320: the fraction is dropped, not rounded.
    EXPECT_EQ(SelectionGeometry::sizeText(QRectF(0, 0, 320.9, 200.2)), QStringLiteral("320 × 200"));
}

TEST(SelectionGeometry, LabelAboveOrBelow)
{
    // The box is 60 + 20 = 80 wide and 15 + 10 = 25 high. Above a selection whose top is at 200 it
    // starts at 208. With the top at 780 it would end at 780 + 8 + 25 = 813, past 800, so it
    // starts at 600 - 8 - 25 = 567.
    const QSizeF text(60, 15);
    // Room above: 8 pt over the selection's top edge, 20 and 10 larger than the text.
    EXPECT_EQ(str(SelectionGeometry::labelBox(QRectF(100, 100, 200, 100), text, 800)), str(QRectF(100, 208, 80, 25)));
    // Its top would leave an 800 pt view: 8 pt under the selection instead.
    EXPECT_EQ(str(SelectionGeometry::labelBox(QRectF(100, 600, 200, 180), text, 800)), str(QRectF(100, 567, 80, 25)));
}

TEST(SelectionGeometry, LoupeBoxFlipsNearTheRightAndTopEdges)
{
    // A 1000 × 800 screen whose lower-left corner lies at (-1000, 200) on the desktop.
    const QPointF origin(-1000, 200);
    // Pointer and result are relative to the screen's corner, while the frame is in desktop
    // coordinates; the origin links the two. The box is 132 wide and 24 away from the pointer.
    const QRectF frame(-1000, 200, 1000, 800);
    EXPECT_EQ(str(SelectionGeometry::loupeBox(QPointF(100, 100), origin, frame)), str(QRectF(124, 124, 132, 132)));
    // 900 + 24 + 132 = 1056 would leave the 1000 wide screen, so the box flips to 900 - 24 - 132 =
    // 744. Each direction flips on its own.
    EXPECT_EQ(str(SelectionGeometry::loupeBox(QPointF(900, 100), origin, frame)), str(QRectF(744, 124, 132, 132)));
    EXPECT_EQ(str(SelectionGeometry::loupeBox(QPointF(100, 700), origin, frame)), str(QRectF(124, 544, 132, 132)));
    EXPECT_EQ(str(SelectionGeometry::loupeBox(QPointF(900, 700), origin, frame)), str(QRectF(744, 544, 132, 132)));
}

TEST(SelectionGeometry, LoupePixelsAtScaleTwoAndCutAtTheEdge)
{
    const QRectF frame(0, 0, 500, 400);
    // 10.6 pt from the left, 20.2 pt under the top at 2×.
    EXPECT_EQ(SelectionGeometry::loupePixel(QPointF(10.6, 379.8), QPointF(), frame, 2), QPoint(21, 40));
    // On a screen right of the primary: desktop x 600 is column 100 of its picture.
    EXPECT_EQ(SelectionGeometry::loupePixel(QPointF(100, 399.5), QPointF(500, 0), QRectF(500, 0, 500, 400), 1),
        QPoint(100, 0));

    // The block is the pixel with five more on each side, so it starts at 50 - 5 = 45 and is 11
    // wide.
    const SelectionGeometry::LoupeBlock inside = SelectionGeometry::loupeBlock(QPoint(50, 50), QSize(1000, 800));
    EXPECT_EQ(inside.source, QRect(45, 45, 11, 11));
    EXPECT_EQ(inside.gridCell, QPoint(0, 0));
    // The top-left corner pixel: only the lower-right 6 × 6 of the grid has pixels.
    const SelectionGeometry::LoupeBlock corner = SelectionGeometry::loupeBlock(QPoint(0, 0), QSize(1000, 800));
    // Columns -5 to 5 are wanted and 0 to 5 exist. The missing five move the picture to cell 5 of
    // the grid, so the pixel under the pointer stays in the middle.
    EXPECT_EQ(corner.source, QRect(0, 0, 6, 6));
    EXPECT_EQ(corner.gridCell, QPoint(5, 5));
    const SelectionGeometry::LoupeBlock farCorner = SelectionGeometry::loupeBlock(QPoint(999, 799), QSize(1000, 800));
    EXPECT_EQ(farCorner.source, QRect(994, 794, 6, 6));
    // Here the missing pixels are at the far end, so the picture still starts at cell 0.
    EXPECT_EQ(farCorner.gridCell, QPoint(0, 0));
    EXPECT_TRUE(SelectionGeometry::loupeBlock(QPoint(-20, 5), QSize(1000, 800)).source.isEmpty());
}

// A picture whose every pixel says where it is: red = column, green = row.
QImage coordinateImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    // Red and green repeat after 256 pixels, so blue holds which block of 256 a pixel is in.
    // Column 900, row 300 gives red 132, green 44 and blue 3 × 16 + 1 = 49.
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, x / 256 * 16 + y / 256));
    }
    return image;
}

struct CropCase {
    const char* name;
    QRectF rect;
    std::optional<QRect> pixels; // which pixels of which picture
    // Index into twoFrames of the picture the pixels should come from.
    int frame = 0;
};

void PrintTo(const CropCase& c, std::ostream* out)
{
    *out << c.name;
}

class FreezeFrameCrop : public testing::TestWithParam<CropCase> {};

// Primary: 500 × 300 pt at 2× (its lower-left corner at the desktop's origin); second: 400 ×
// 300 pt at 1× to its right.
const QList<LoupeShot>& twoFrames()
{
    // Built once and kept, so references into the list stay valid for the whole run.
    static const QList<LoupeShot> frames {
        LoupeShot {QRectF(0, 0, 500, 300), coordinateImage(QSize(1000, 600)), 2},
        LoupeShot {QRectF(500, 0, 400, 300), coordinateImage(QSize(400, 300)), 1},
    };
    return frames;
}

TEST_P(FreezeFrameCrop, CutsThePixelsOfTheRightPicture)
{
    const CropCase& c = GetParam();
    const std::optional<QImage> image = FreezeFrame::crop(twoFrames(), c.rect);
    // Both must agree on whether there is a picture before either is opened; the return below then
    // covers the case where none is expected.
    ASSERT_EQ(image.has_value(), c.pixels.has_value());
    if (!image)
        return;
    const QImage& source = twoFrames()[c.frame].image;
    // The size has to match before the corners are read. With it, the first and last pixel are
    // enough to show that the cut sits in the right place.
    ASSERT_EQ(image->size(), c.pixels->size());
    EXPECT_EQ(image->pixel(0, 0), source.pixel(c.pixels->topLeft()));
    EXPECT_EQ(image->pixel(image->width() - 1, image->height() - 1), source.pixel(c.pixels->bottomRight()));
}

// The picture that holds the larger part of the rectangle wins: 20 pt against 80 picks the second,
// and 50 against 50 the first. Rows flip, so a rectangle with its top at 290 of 300 pt starts 10
// pt down, at row 20 in the 2× picture. Fractions widen outwards: x from 10.3 to 30.4 is 20.6 to
// 60.8 in pixels, hence 20 to 61, which is 41 wide.
INSTANTIATE_TEST_SUITE_P(Table, FreezeFrameCrop,
    testing::Values(
        // 100 × 40 pt at (10, 10) from the top-left of the 2× screen.
        CropCase {"retinaTopLeft", QRectF(10, 250, 100, 40), QRect(20, 20, 200, 80)},
        CropCase {"mostlyOnTheSecond", QRectF(480, 100, 100, 50), QRect(0, 150, 80, 50), 1},
        CropCase {"tieGoesToTheFirst", QRectF(450, 100, 100, 50), QRect(900, 300, 100, 100)},
        CropCase {"fractionalWidenedOutwards", QRectF(10.3, 250.2, 20.1, 9.4), QRect(20, 80, 41, 20)},
        CropCase {"cutToThePicture", QRectF(-20, 280, 50, 40), QRect(0, 0, 60, 40)},
        CropCase {"outsideEverything", QRectF(2000, 2000, 10, 10), std::nullopt}),
    [](const testing::TestParamInfo<CropCase>& info) { return std::string(info.param.name); });

TEST(FreezeFrame, NothingToCutWithoutPictures)
{
    FreezeFrame freeze;
    // A FreezeFrame that holds no pictures and an empty list both give no value instead of an
    // empty picture.
    EXPECT_FALSE(freeze.crop(QRectF(0, 0, 10, 10)).has_value());
    EXPECT_FALSE(FreezeFrame::crop({}, QRectF(0, 0, 10, 10)).has_value());
}

} // namespace
