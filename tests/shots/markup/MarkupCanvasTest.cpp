// Layout, finished picture and undo history of the mark-up canvas, without its widget.
#include "shots/markup/MarkupCanvas.h"
#include "app/prefs/PrefKeys.h"
#include "capture/Backdrop.h"
#include "shots/markup/MarkupTestKit.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A picture whose every pixel tells where it is: red = x / 4, green = row from the top / 4.
QImage coordinates(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x / 4) % 256, (y / 4) % 256, 200));
    }
    return image;
}

MarkupCanvas canvasOn(const QImage& image)
{
    MarkupCanvas canvas;
    canvas.setImage(image);
    return canvas;
}

void addMark(MarkupCanvas& canvas, Tool tool, QPointF from, QPointF to)
{
    canvas.setTool(tool);
    canvas.press(from, 1);
    canvas.drag(to, false);
    canvas.release(false);
}

TEST(MarkupCanvasLayout, ScaleCanvasAndMapping)
{
    MarkupPrefs prefs;
    MarkupCanvas canvas = canvasOn(filledImage({1440, 900}, Qt::gray));
    const QSizeF view(720, 450);
    EXPECT_DOUBLE_EQ(canvas.scale(view), 0.5);
    EXPECT_EQ(canvas.canvasRect(), QRectF(0, 0, 1440, 900));
    // Image space is y up; the view is y down: the image's origin is the view's bottom-left.
    EXPECT_EQ(canvas.toView({0, 0}, view), QPointF(0, 450));
    EXPECT_EQ(canvas.toView({1440, 900}, view), QPointF(720, 0));
    EXPECT_EQ(canvas.toImage({360, 100}, view), QPointF(720, 700));

    prefs.set(PrefKey::annExpand, true);
    const qreal scale = canvas.scale(view);
    EXPECT_NEAR(scale, std::min(632.0 / 1440, 362.0 / 900), 1e-12);
    const QPointF origin = canvas.toView({0, 0}, view);
    EXPECT_GE(origin.x(), 44);
    EXPECT_NEAR(origin.x(), (720 - scale * 1440) / 2, 1e-9);
    EXPECT_NEAR(canvas.toImage(canvas.toView({123, 456}, view), view).y(), 456, 1e-9);

    // A canvas without size maps at scale 1.
    EXPECT_DOUBLE_EQ(MarkupCanvas().scale(view), 1);
}

TEST(MarkupCanvasLayout, BackdropMarginAndTheCropToolsWholeImage)
{
    MarkupPrefs prefs;
    MarkupCanvas canvas = canvasOn(filledImage({1000, 600}, Qt::gray));
    canvas.setBackdrop(3);
    EXPECT_EQ(canvas.canvasRect(), QRectF(-60, -60, 1120, 720));
    // Half a pixel of margin rounds away from zero: 0.1 × 25 = 2.5 → 3.
    MarkupCanvas small = canvasOn(filledImage({40, 25}, Qt::gray));
    small.setBackdrop(1);
    EXPECT_EQ(small.canvasRect(), QRectF(-3, -3, 46, 31));

    canvas.setTool(Tool::crop);
    EXPECT_EQ(canvas.canvasRect(), QRectF(0, 0, 1000, 600)) << "the whole picture shows while cropping";
    EXPECT_EQ(canvas.outputRect(), QRectF(-60, -60, 1120, 720));
}

TEST(MarkupCanvasPicture, BackdropFramesThePictureAndCastsAShadow)
{
    MarkupPrefs prefs;
    const QImage base = coordinates({1000, 600});
    MarkupCanvas canvas = canvasOn(base);
    canvas.setBackdrop(3);
    const std::optional<QImage> picture = canvas.flattened(base);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->size(), QSize(1120, 720));
    // The screenshot sits in the middle, one pixel per pixel, the right way up.
    EXPECT_EQ(picture->pixelColor(60, 60), base.pixelColor(0, 0));
    EXPECT_EQ(picture->pixelColor(60 + 999, 60 + 599), base.pixelColor(999, 599));
    EXPECT_EQ(picture->pixelColor(60 + 500, 60 + 300), base.pixelColor(500, 300));

    // Around it the gradient, darkened under the picture by its shadow (blur 18, offset 6 down).
    QImage gradient(1120, 720, QImage::Format_ARGB32_Premultiplied);
    {
        ImageSpacePainter painter(gradient);
        painter.translate(60, 60);
        Backdrop::fill(painter, QRectF(-60, -60, 1120, 720), 3);
    }
    EXPECT_EQ(picture->pixelColor(2, 2), gradient.pixelColor(2, 2)) << "a corner far from the shadow";
    const auto darkening
        = [&](QPoint at) { return gradient.pixelColor(at).lightness() - picture->pixelColor(at).lightness(); };
    const int under = darkening({560, 60 + 600 + 8});
    const int over = darkening({560, 60 - 8});
    EXPECT_GT(under, 8);
    EXPECT_GT(under, over + 4) << "the shadow is offset downwards";
    EXPECT_EQ(picture->pixelColor(1119, 719).alpha(), 255);
}

TEST(MarkupCanvasPicture, CropCutsThePictureAndItsMarks)
{
    MarkupPrefs prefs;
    const QImage base = coordinates({800, 600});
    MarkupCanvas canvas = canvasOn(base);
    // A filled box reaching out of the crop, made before cropping.
    addMark(canvas, Tool::filled, {50, 50}, {200, 200});
    addMark(canvas, Tool::crop, {100, 100}, {500, 400});
    ASSERT_EQ(canvas.crop(), QRectF(100, 100, 400, 300));
    const std::optional<QImage> picture = canvas.flattened(base);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->size(), QSize(400, 300));
    // Top-left of the crop is image (100, 400) in y-up space: bitmap row 600 − 400 = 200.
    EXPECT_EQ(picture->pixelColor(399, 0), base.pixelColor(499, 200));
    EXPECT_EQ(picture->pixelColor(200, 150), base.pixelColor(300, 350));
    // The box shows inside the crop only: image (100..200, 100..200) is the crop's bottom-left.
    EXPECT_LE(channelGap(picture->pixelColor(50, 250), QColor(255, 107, 87)), 1) << "the default coral";
    EXPECT_EQ(picture->pixelColor(150, 150), base.pixelColor(250, 350));
}

TEST(MarkupCanvasPicture, ExpansionGrowsThePictureWithWhite)
{
    MarkupPrefs prefs;
    const QImage base = coordinates({400, 300});
    MarkupCanvas canvas = canvasOn(base);
    addMark(canvas, Tool::arrow, {200, 150}, {450, 150});
    EXPECT_EQ(canvas.flattened(base)->size(), QSize(400, 300)) << "without \"ann.expand\" nothing grows";

    prefs.set(PrefKey::annExpand, true);
    // u = 2: the arrow's bounds reach 450 + 7 × 2 = 464 and 150 ± 14 stays inside.
    EXPECT_EQ(canvas.contentRect(), QRectF(0, 0, 464, 300));
    const std::optional<QImage> picture = canvas.flattened(base);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->size(), QSize(464, 300));
    EXPECT_EQ(picture->pixelColor(460, 10), QColor(Qt::white));
    EXPECT_EQ(picture->pixelColor(399, 10), base.pixelColor(399, 10));
}

TEST(MarkupCanvasPicture, FinishedPictureLeavesOutEditingAdornments)
{
    MarkupPrefs prefs;
    const QImage base = coordinates({300, 200});
    MarkupCanvas canvas = canvasOn(base);
    addMark(canvas, Tool::rect, {20, 20}, {120, 120});
    const QImage clean = *canvas.flattened(base);
    // A selection, a mark half dragged out, the crop tool with a crop being dragged.
    canvas.setTool(Tool::select);
    canvas.press({20, 70}, 1);
    ASSERT_EQ(canvas.selected(), 0);
    EXPECT_EQ(*canvas.flattened(base), clean);
    canvas.release(false);
    canvas.setTool(Tool::line);
    canvas.press({10, 10}, 1);
    canvas.drag({250, 150}, false);
    ASSERT_TRUE(canvas.draft());
    EXPECT_EQ(*canvas.flattened(base), clean);
    canvas.setTool(Tool::crop);
    canvas.press({10, 10}, 1);
    canvas.drag({100, 100}, false);
    EXPECT_EQ(*canvas.flattened(base), clean);

    // No picture, no canvas: nothing to hand out.
    EXPECT_FALSE(MarkupCanvas().flattened(QImage()));
}

QImage frame(const MarkupCanvas& canvas, QSize view = {500, 320})
{
    QImage image(view, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    canvas.drawView(painter, QSizeF(view), Qt::white, Qt::blue, false);
    return image;
}

int differingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += channelGap(a.pixelColor(x, y), b.pixelColor(x, y)) > 8;
    }
    return count;
}

// Frames drawn while a mark is dragged reuse what lies under it; they must show what a full
// redraw shows, and follow every change made meanwhile.
TEST(MarkupCanvasView, DragFramesMatchAFullRedraw)
{
    MarkupPrefs prefs;
    prefs.set(PrefKey::annShadow, true);
    // Larger than the view, so the picture is shown reduced.
    MarkupCanvas canvas = canvasOn(coordinates({1000, 640}));
    addMark(canvas, Tool::spotlight, {100, 100}, {400, 300});
    addMark(canvas, Tool::pixelate, {500, 300}, {700, 500});
    addMark(canvas, Tool::rect, {600, 100}, {900, 200});

    canvas.setTool(Tool::arrow);
    canvas.press({150, 500}, 0.5);
    canvas.drag({800, 400}, false);
    const QImage dragging = frame(canvas);
    canvas.release(false);
    const QImage committed = frame(canvas);
    EXPECT_LE(differingPixels(dragging, committed), 20);

    // Moving a mark with a later one over it: the later one stays on top.
    addMark(canvas, Tool::filled, {650, 120}, {750, 250});
    canvas.setTool(Tool::select);
    canvas.press({600, 150}, 0.5);
    ASSERT_EQ(canvas.selected(), 2);
    canvas.drag({640, 170}, false);
    const QImage moving = frame(canvas);
    canvas.release(false);
    EXPECT_LE(differingPixels(moving, frame(canvas)), 20);
    canvas.press({700, 200}, 0.5);
    ASSERT_EQ(canvas.selected(), 4);
    canvas.drag({720, 190}, false);
    const QImage movingTop = frame(canvas);
    canvas.release(false);
    EXPECT_LE(differingPixels(movingTop, frame(canvas)), 20);
    canvas.setTool(Tool::arrow);

    // A change under a drag in progress shows at the next frame.
    canvas.press({150, 500}, 0.5);
    canvas.drag({800, 420}, false);
    const QImage before = frame(canvas);
    canvas.setBackdrop(2);
    const QImage withBackdrop = frame(canvas);
    EXPECT_GT(differingPixels(before, withBackdrop), 10000);
    prefs.set(PrefKey::annShadow, false);
    EXPECT_GT(differingPixels(withBackdrop, frame(canvas)), 100) << "the marks' shadows are gone";
    canvas.release(false);
}

// Shadows kept from earlier repaints never show a mark as it was: after moving and restyling
// marks, the view shows what the finished picture (drawn afresh) shows, reduced to the view.
TEST(MarkupCanvasView, KeptShadowsFollowTheMarks)
{
    MarkupPrefs prefs;
    prefs.set(PrefKey::annShadow, true);
    const QImage base = filledImage({1800, 1200}, QColor(235, 235, 235));
    MarkupCanvas canvas = canvasOn(base);
    const QSize view(900, 600); // scale 0.5, the picture fills the view
    addMark(canvas, Tool::rect, {200, 200}, {600, 500});
    addMark(canvas, Tool::filled, {800, 600}, {1200, 900});
    addMark(canvas, Tool::arrow, {1300, 200}, {1700, 1000});
    frame(canvas, view);
    canvas.setTool(Tool::select);
    canvas.press({1000, 700}, 0.5);
    for (const QPointF p : {QPointF(1040, 720), QPointF(1120, 660), QPointF(1160, 600)}) {
        canvas.drag(p, false);
        frame(canvas, view);
    }
    canvas.release(false);
    canvas.applyToSelection(std::nullopt, std::nullopt, QColor(Qt::yellow));
    frame(canvas, view);
    canvas.press({1300, 200}, 0.5);
    canvas.applyToSelection(1.7, 2, std::nullopt);
    frame(canvas, view);
    canvas.press({1, 1}, 0.5); // no selection frame in the comparison

    const QImage shown = frame(canvas, view);
    const QImage expected = canvas.flattened(base)->scaled(view, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LE(differingPixels(shown, expected), 300);
}

// On a screen of pixel ratio 2 the view shows the same as at 1, only sharper: offscreen layers
// (picture, shadows, spotlight, drag layer) land where the marks are.
TEST(MarkupCanvasView, PixelRatioTwoShowsTheSameScene)
{
    MarkupPrefs prefs;
    prefs.set(PrefKey::annShadow, true);
    MarkupCanvas canvas = canvasOn(coordinates({1000, 640}));
    canvas.setBackdrop(4);
    addMark(canvas, Tool::spotlight, {100, 100}, {400, 300});
    addMark(canvas, Tool::filled, {600, 100}, {900, 200});
    canvas.setTool(Tool::line);
    canvas.press({150, 500}, 0.5);
    canvas.drag({800, 400}, false);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "dragging" : "still");
        const QImage single = frame(canvas);
        QImage doubled(QSize(1000, 640), QImage::Format_ARGB32_Premultiplied);
        doubled.setDevicePixelRatio(2);
        {
            QPainter painter(&doubled);
            canvas.drawView(painter, QSizeF(500, 320), Qt::white, Qt::blue, false);
        }
        doubled.setDevicePixelRatio(1);
        const QImage reduced = doubled.scaled(500, 320, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Edges differ by antialiasing; a misplaced layer differs over whole areas.
        EXPECT_LE(differingPixels(single, reduced), 500 * 320 / 50);
        canvas.release(false);
    }
}

// Choosing the crop tool again shows the whole picture, the marks uncut, the old crop framed
// and everything outside it dimmed.
TEST(MarkupCanvasView, CropToolShowsTheWholePictureAroundTheCrop)
{
    MarkupPrefs prefs;
    MarkupCanvas canvas = canvasOn(filledImage({400, 300}, Qt::white));
    addMark(canvas, Tool::filled, {10, 10}, {60, 60});
    addMark(canvas, Tool::crop, {100, 100}, {300, 250});
    ASSERT_EQ(canvas.tool(), Tool::filled) << "back to the tool before the crop";
    // Cropped: the crop fills the 400 × 300 view at scale 2 and the box outside it is gone.
    const QImage cropped = frame(canvas, {400, 300});
    EXPECT_EQ(cropped.pixelColor(200, 150), QColor(Qt::white));
    EXPECT_EQ(cropped.pixelColor(5, 295), QColor(Qt::white)) << "the crop's bottom-left corner";

    canvas.setTool(Tool::crop);
    const QImage whole = frame(canvas, {400, 300});
    // Image (x, y) is view (x, 300 − y) again.
    EXPECT_LE(channelGap(whole.pixelColor(35, 265), QColor(128, 54, 44)), 2) << "the box, dimmed";
    EXPECT_LE(channelGap(whole.pixelColor(350, 20), QColor(128, 128, 128)), 2) << "dimmed outside the crop";
    EXPECT_EQ(whole.pixelColor(200, 125), QColor(Qt::white)) << "clear inside the crop";
    const QColor edge = whole.pixelColor(200, 50); // on the crop's top edge: white or black dashes
    EXPECT_TRUE(channelGap(edge, Qt::white) <= 40 || channelGap(edge, Qt::black) <= 40) << edge.name().toStdString();
}

TEST(MarkupCanvasHistory, UndoRedoCropAndMarks)
{
    MarkupPrefs prefs;
    MarkupCanvas canvas = canvasOn(filledImage({800, 600}, Qt::gray));
    int changes = 0;
    canvas.onChange = [&] { ++changes; };
    addMark(canvas, Tool::crop, {100, 100}, {500, 400});
    addMark(canvas, Tool::crop, {150, 150}, {450, 350});
    ASSERT_EQ(canvas.crop(), QRectF(150, 150, 300, 200));
    canvas.undo();
    EXPECT_EQ(canvas.crop(), QRectF(100, 100, 400, 300));
    canvas.undo();
    EXPECT_EQ(canvas.crop(), std::nullopt);
    canvas.undo(); // nothing left: no change
    canvas.redo();
    EXPECT_EQ(canvas.crop(), QRectF(100, 100, 400, 300));
    EXPECT_EQ(canvas.redoDepth(), 1);
    addMark(canvas, Tool::rect, {200, 200}, {300, 300});
    EXPECT_EQ(canvas.redoDepth(), 0) << "a new mark after an undo empties the redo stack";
    EXPECT_EQ(canvas.items().size(), 1);
    canvas.redo();
    EXPECT_EQ(canvas.crop(), QRectF(100, 100, 400, 300));
    EXPECT_EQ(changes, 6); // two crops, two undos, one redo, one mark
}

TEST(MarkupCanvasHistory, StyleChangesCoalescePerMarkAndKind)
{
    MarkupPrefs prefs;
    MarkupCanvas canvas = canvasOn(filledImage({800, 600}, Qt::gray));
    addMark(canvas, Tool::arrow, {100, 100}, {300, 100});
    addMark(canvas, Tool::rect, {100, 300}, {300, 400});
    const Annotation original = canvas.items()[0];
    canvas.setTool(Tool::select);
    canvas.press({200, 100}, 1);
    ASSERT_EQ(canvas.selected(), 0);
    const qsizetype depth = canvas.undoDepth();
    canvas.applyToSelection(0.6, std::nullopt, std::nullopt);
    canvas.applyToSelection(1.7, std::nullopt, std::nullopt);
    canvas.applyToSelection(1.0, std::nullopt, std::nullopt);
    canvas.applyToSelection(std::nullopt, 2, std::nullopt);
    EXPECT_EQ(canvas.undoDepth(), depth + 1);
    canvas.applyToSelection(std::nullopt, std::nullopt, QColor(Qt::blue));
    canvas.applyToSelection(std::nullopt, std::nullopt, QColor(Qt::green));
    EXPECT_EQ(canvas.undoDepth(), depth + 2);
    EXPECT_EQ(canvas.items()[0].style, 2);
    EXPECT_EQ(canvas.items()[0].color, QColor(Qt::green));

    canvas.undo();
    EXPECT_EQ(canvas.items()[0].color, original.color);
    EXPECT_EQ(canvas.items()[0].style, 2);
    EXPECT_EQ(canvas.selected(), std::nullopt) << "undo clears the selection";
    canvas.press({200, 100}, 1);
    canvas.undo();
    EXPECT_EQ(canvas.items()[0], original);

    // Another mark's change is another step; a style is only an arrow's.
    canvas.press({100, 350}, 1);
    ASSERT_EQ(canvas.selected(), 1);
    canvas.applyToSelection(1.7, 2, std::nullopt);
    EXPECT_EQ(canvas.items()[1].weight, 1.7);
    EXPECT_EQ(canvas.items()[1].style, 0);
    // Nothing selected: nothing happens.
    canvas.press({600, 550}, 1);
    const qsizetype before = canvas.undoDepth();
    canvas.applyToSelection(0.6, std::nullopt, std::nullopt);
    EXPECT_EQ(canvas.undoDepth(), before);
}

// A restyling tried and taken back (the colour chooser's cancel) leaves the undo history as
// it was; anything else done meanwhile keeps its steps.
// Choosing a mark with a click whose pointer never leaves the spot moves nothing and leaves no
// undo step; a real move is one step.
TEST(MarkupCanvasHistory, AClickThatChoosesAMarkLeavesNoStep)
{
    MarkupPrefs prefs;
    MarkupCanvas canvas = canvasOn(filledImage({800, 600}, Qt::gray));
    addMark(canvas, Tool::arrow, {100, 100}, {300, 100});
    const qsizetype depth = canvas.undoDepth();
    canvas.setTool(Tool::select);
    canvas.press({200, 100}, 1);
    canvas.drag({200, 100}, false);
    canvas.release(false);
    ASSERT_EQ(canvas.selected(), 0);
    EXPECT_EQ(canvas.undoDepth(), depth) << "a click in place";
    canvas.press({200, 100}, 1);
    canvas.drag({210, 120}, false);
    canvas.drag({220, 140}, false);
    canvas.release(false);
    EXPECT_EQ(canvas.undoDepth(), depth + 1) << "a move";
}

TEST(MarkupCanvasHistory, RollBackForgetsARestylingTakenBackAndNothingElse)
{
    struct Case {
        const char* name;
        bool undoneBefore;   // the step before the checkpoint undone: something to redo
        bool drawnMeanwhile; // a new mark drawn after the checkpoint
        bool rolledBack;
    };
    const Case cases[] = {
        {"a colour tried and taken back", false, false, true},
        {"the same with a step to redo", true, false, true},
        {"a mark drawn meanwhile", false, true, false},
    };
    for (const Case& c : cases) {
        MarkupPrefs prefs;
        MarkupCanvas canvas = canvasOn(filledImage({800, 600}, Qt::gray));
        addMark(canvas, Tool::arrow, {100, 100}, {300, 100});
        addMark(canvas, Tool::rect, {100, 300}, {300, 400});
        canvas.setTool(Tool::select);
        canvas.press({200, 100}, 1);
        ASSERT_EQ(canvas.selected(), 0) << c.name;
        canvas.applyToSelection(std::nullopt, std::nullopt, QColor(Qt::yellow)); // an earlier choice
        if (c.undoneBefore) {
            canvas.undo();
            canvas.press({200, 100}, 1);
        }
        const QColor before = canvas.items()[0].color;
        const MarkupCanvas::Checkpoint start = canvas.checkpoint();
        const qsizetype undo = canvas.undoDepth();
        const qsizetype redo = canvas.redoDepth();

        canvas.applyToSelection(std::nullopt, std::nullopt, QColor(Qt::blue));
        canvas.applyToSelection(std::nullopt, std::nullopt, QColor(Qt::green));
        if (c.drawnMeanwhile) {
            addMark(canvas, Tool::ellipse, {500, 300}, {600, 400});
            canvas.setTool(Tool::select);
            canvas.press({200, 100}, 1);
        }
        canvas.applyToSelection(std::nullopt, std::nullopt, before);
        const QList<Annotation> marks = canvas.items();
        EXPECT_EQ(canvas.rollBack(start), c.rolledBack) << c.name;
        EXPECT_EQ(canvas.items(), marks) << c.name << ": the marks stay as they are";
        if (!c.rolledBack) {
            EXPECT_GT(canvas.undoDepth(), undo) << c.name;
            continue;
        }
        EXPECT_EQ(canvas.undoDepth(), undo) << c.name;
        EXPECT_EQ(canvas.redoDepth(), redo) << c.name;
        if (c.undoneBefore) {
            canvas.redo();
            EXPECT_EQ(canvas.items()[0].color, QColor(Qt::yellow)) << c.name << ": the step to redo is back";
        } else {
            // One undo takes back the step before the checkpoint: the yellow goes, the marks stay.
            canvas.undo();
            EXPECT_NE(canvas.items()[0].color, QColor(Qt::yellow)) << c.name;
            EXPECT_EQ(canvas.items().size(), 2) << c.name;
        }
    }
}

} // namespace
