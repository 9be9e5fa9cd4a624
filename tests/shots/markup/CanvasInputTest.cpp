// Mouse and keys on the mark-up canvas widget, sent as Qt events.
#include "app/prefs/PrefKeys.h"
#include "platform/KeyMap.h"
#include "shots/markup/EditorView.h"
#include "shots/markup/MarkupTestKit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A canvas widget over a plain picture. With a 400 × 300 picture in a 400 × 300 view the
// scale is 1 and image (x, y) is view (x, 300 − y).
class Canvas {
public:
    explicit Canvas(QSize picture = {400, 300}, QSize viewSize = {400, 300})
    {
        view.resize(viewSize);
        view.setImage(filledImage(picture, Qt::white));
        view.show();
        view.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    void press(QPointF image, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, image, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void move(QPointF image, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, image, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void release(QPointF image, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonRelease, image, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(from, modifiers);
        if (to != from) {
            move((from + to) / 2, modifiers);
            move(to, modifiers);
        }
        release(to, modifiers);
    }
    void click(QPointF at) { drag(at, at); }

    // A key as the X server delivers it: the keycode of the position and what the layout types.
    void key(std::uint32_t position, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = {},
        bool isAutoRepeat = false)
    {
        const std::uint32_t keycode = KeyMap::xKeycode(position).value_or(0);
        QKeyEvent event(QEvent::KeyPress, key, modifiers, keycode, 0, 0, text, isAutoRepeat);
        QApplication::sendEvent(&view, &event);
    }

    const QList<Annotation>& items() const { return view.canvas().items(); }
    Tool tool() const { return view.canvas().tool(); }

    EditorView view;

private:
    void mouse(QEvent::Type type, QPointF image, Qt::MouseButton button, Qt::MouseButtons buttons,
        Qt::KeyboardModifiers modifiers)
    {
        const QPointF local = view.toView(image);
        QMouseEvent event(type, local, view.mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(&view, &event);
    }
};

// Types into a field as a keyboard with any layout would (QTest only types ASCII).
void type(QWidget* field, const QString& text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &press);
    }
}

void expectNear(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
}

TEST(CanvasInput, DragsBelowTheThresholdsLeaveNothing)
{
    MarkupPrefs prefs;
    struct Case {
        const char* name;
        Tool tool;
        QPointF from, to;
        bool makesMark;
    };
    const Case cases[] = {
        {"rect: a click", Tool::rect, {50, 50}, {50, 50}, false},
        {"rect: 3 × 50", Tool::rect, {50, 50}, {53, 100}, false},
        {"rect: 4 × 4", Tool::rect, {50, 50}, {54, 54}, true},
        {"filled: 50 × 3", Tool::filled, {50, 50}, {100, 47}, false},
        {"ellipse: 4 × 4 backwards", Tool::ellipse, {54, 54}, {50, 50}, true},
        {"mosaic: 3 × 3", Tool::pixelate, {50, 50}, {53, 53}, false},
        {"spotlight: 4 × 4", Tool::spotlight, {50, 50}, {54, 54}, true},
        {"line: 5.9 long", Tool::line, {50, 50}, {55.9, 50}, false},
        {"line: 6 long", Tool::line, {50, 50}, {50, 56}, true},
        {"arrow: 5 long", Tool::arrow, {50, 50}, {53, 54}, false},
        {"arrow: 6 long", Tool::arrow, {50, 50}, {56, 50}, true},
        {"pen: a click", Tool::pen, {50, 50}, {50, 50}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        canvas.view.setTool(c.tool);
        canvas.drag(c.from, c.to);
        ASSERT_EQ(canvas.items().size(), c.makesMark ? 1 : 0);
        if (c.makesMark) {
            EXPECT_EQ(canvas.items()[0].tool, c.tool);
            EXPECT_EQ(canvas.items()[0].from, c.from);
            EXPECT_EQ(canvas.items()[0].to, c.to);
        }
        EXPECT_FALSE(canvas.view.canvas().draft());
    }
    // A click that jitters by under 6 pixels leaves no stroke either.
    {
        Canvas canvas;
        canvas.view.setTool(Tool::marker);
        canvas.press({50, 50});
        canvas.move({53, 54.9});
        canvas.release({53, 54.9});
        EXPECT_TRUE(canvas.items().isEmpty());
    }
    // A pen stroke that wanders off and comes back is kept: only a two-point stroke is a click.
    Canvas canvas;
    canvas.view.setTool(Tool::pen);
    canvas.press({50, 50});
    canvas.move({80, 80});
    canvas.move({52, 50});
    canvas.release({52, 50});
    ASSERT_EQ(canvas.items().size(), 1);
    EXPECT_EQ(canvas.items()[0].points.size(), 3);
}

TEST(CanvasInput, ShiftMakesSquaresAndFortyFiveDegreeSteps)
{
    MarkupPrefs prefs;
    const qreal deg = std::numbers::pi / 180;
    const QPointF start(100, 100);
    const auto at = [&](qreal degrees, qreal length) {
        return start + length * QPointF(std::cos(degrees * deg), std::sin(degrees * deg));
    };
    struct Case {
        const char* name;
        Tool tool;
        QPointF from, to, expected;
    };
    const Case cases[] = {
        {"square up and right", Tool::rect, {10, 10}, {40, 25}, {40, 40}},
        {"square up and left", Tool::rect, {10, 10}, {-20, 25}, {-20, 40}},
        {"square down and left", Tool::spotlight, {100, 100}, {90, 60}, {60, 60}},
        {"a zero component counts as positive", Tool::filled, {100, 100}, {100, 80}, {120, 80}},
        {"line at 30° snaps to 45°", Tool::line, start, at(30, 100), at(45, 100)},
        {"line at 20° snaps to 0°", Tool::line, start, at(20, 100), at(0, 100)},
        {"arrow at 100° snaps to 90°", Tool::arrow, start, at(100, 80), at(90, 80)},
        {"line at −160° snaps to 180°", Tool::line, start, at(-160, 60), at(180, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        canvas.view.setTool(c.tool);
        canvas.drag(c.from, c.to, Qt::ShiftModifier);
        ASSERT_EQ(canvas.items().size(), 1);
        expectNear(canvas.items()[0].from, c.from);
        expectNear(canvas.items()[0].to, c.expected);
    }

    // A pen dragged with Shift is a straight two-point stroke.
    Canvas canvas;
    canvas.view.setTool(Tool::pen);
    canvas.press({100, 100});
    canvas.move({130, 118}, Qt::ShiftModifier);
    canvas.move({160, 140}, Qt::ShiftModifier);
    canvas.release({160, 140}, Qt::ShiftModifier);
    ASSERT_EQ(canvas.items().size(), 1);
    ASSERT_EQ(canvas.items()[0].points.size(), 2);
    expectNear(canvas.items()[0].points[1], at(45, std::hypot(60.0, 40.0)));
    EXPECT_EQ(canvas.items()[0].to, canvas.items()[0].points[1]);
}

TEST(CanvasInput, ArrowPointsWhereInvertAndAltSay)
{
    struct Case {
        bool isInverted;
        bool isAltHeld;
        bool pointsAtEnd;
    };
    const Case cases[] = {{false, false, true}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "invert " << c.isInverted << ", alt " << c.isAltHeld);
        MarkupPrefs prefs;
        prefs.set(PrefKey::annInvert, c.isInverted);
        Canvas canvas;
        const QPointF a(50, 50), b(250, 150);
        canvas.press(a);
        canvas.move(b);
        // The preview already points the way the mark will.
        const Annotation preview = MarkupCanvas::oriented(*canvas.view.canvas().draft(), c.isAltHeld);
        canvas.release(b, c.isAltHeld ? Qt::AltModifier : Qt::NoModifier);
        ASSERT_EQ(canvas.items().size(), 1);
        EXPECT_EQ(canvas.items()[0].to, c.pointsAtEnd ? b : a);
        EXPECT_EQ(canvas.items()[0].from, c.pointsAtEnd ? a : b);
        EXPECT_EQ(preview, canvas.items()[0]);
    }
    // Other tools keep their ends.
    MarkupPrefs prefs;
    prefs.set(PrefKey::annInvert, true);
    Canvas canvas;
    canvas.view.setTool(Tool::line);
    canvas.drag({50, 50}, {250, 150});
    EXPECT_EQ(canvas.items()[0].to, QPointF(250, 150));
}

TEST(CanvasInput, CountersNeverReuseANumberAndDeleteRemovesOrUndoes)
{
    MarkupPrefs prefs;
    Canvas canvas;
    canvas.view.setTool(Tool::counter);
    canvas.click({50, 50});
    canvas.click({150, 50});
    canvas.click({250, 50});
    ASSERT_EQ(canvas.items().size(), 3);
    EXPECT_EQ(canvas.items()[2].text, QStringLiteral("3"));
    EXPECT_EQ(canvas.items()[2].from, QPointF(250, 50));
    EXPECT_EQ(canvas.items()[2].to, QPointF(250, 50));

    // Select the second and delete it with Backspace (the key Mac keyboards call Delete).
    canvas.key(9, Qt::Key_V, QStringLiteral("v"));
    ASSERT_EQ(canvas.tool(), Tool::select);
    canvas.click({152, 50});
    ASSERT_EQ(canvas.view.canvas().selected(), 1);
    canvas.key(51, Qt::Key_Backspace, {});
    ASSERT_EQ(canvas.items().size(), 2);
    EXPECT_EQ(canvas.view.canvas().selected(), std::nullopt);

    canvas.key(45, Qt::Key_N, QStringLiteral("n"));
    canvas.click({150, 150});
    ASSERT_EQ(canvas.items().size(), 3);
    EXPECT_EQ(canvas.items()[2].text, QStringLiteral("4"));
    EXPECT_EQ(MarkupCanvas::nextCounter({mark(Tool::counter, {}, {}), mark(Tool::rect, {}, {})}), 1)
        << "texts that are no number are skipped";

    // Forward Delete with nothing selected takes back the last change: the badge "4".
    canvas.key(117, Qt::Key_Delete, {});
    ASSERT_EQ(canvas.items().size(), 2);
    EXPECT_EQ(canvas.items()[1].text, QStringLiteral("3"));
    canvas.key(51, Qt::Key_Backspace, {});
    EXPECT_EQ(canvas.items().size(), 3) << "the deletion is undone too";
}

TEST(CanvasInput, NudgingMovesByScreenPointsAndUndoesPerKeyHold)
{
    MarkupPrefs prefs;
    // An 800 × 600 picture in a 400 × 300 view: scale 0.5, so one point is two pixels.
    Canvas canvas({800, 600}, {400, 300});
    ASSERT_DOUBLE_EQ(canvas.view.scale(), 0.5);
    canvas.view.setTool(Tool::filled);
    canvas.drag({100, 100}, {200, 200});
    canvas.view.setTool(Tool::select);
    canvas.click({150, 150});
    ASSERT_EQ(canvas.view.canvas().selected(), 0);
    const qsizetype depth = canvas.view.canvas().undoDepth();

    // One hold of the right arrow: a press and two repeats.
    canvas.key(124, Qt::Key_Right, {});
    canvas.key(124, Qt::Key_Right, {}, Qt::NoModifier, true);
    canvas.key(124, Qt::Key_Right, {}, Qt::NoModifier, true);
    EXPECT_EQ(canvas.items()[0].from, QPointF(106, 100));
    EXPECT_EQ(canvas.view.canvas().undoDepth(), depth + 1);
    // With Shift ten points, up is +y; arrows move with any modifiers.
    canvas.key(126, Qt::Key_Up, {}, Qt::ShiftModifier);
    EXPECT_EQ(canvas.items()[0].from, QPointF(106, 120));
    canvas.key(123, Qt::Key_Left, {}, Qt::ControlModifier);
    canvas.key(125, Qt::Key_Down, {});
    EXPECT_EQ(canvas.items()[0].from, QPointF(104, 118));
    EXPECT_EQ(canvas.items()[0].to, QPointF(204, 218));

    canvas.view.undo();
    canvas.view.undo();
    canvas.view.undo();
    EXPECT_EQ(canvas.items()[0].from, QPointF(106, 100));
    canvas.view.undo();
    EXPECT_EQ(canvas.items()[0].from, QPointF(100, 100));

    // Without a selection the arrows are not the canvas's.
    canvas.view.setTool(Tool::rect);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, KeyMap::xKeycode(123).value(), 0, 0, {});
    QApplication::sendEvent(&canvas.view, &left);
    EXPECT_FALSE(left.isAccepted());
    EXPECT_EQ(canvas.items()[0].from, QPointF(100, 100));
}

TEST(CanvasInput, MoveDragIsOneUndoStep)
{
    MarkupPrefs prefs;
    Canvas canvas;
    canvas.view.setTool(Tool::line);
    canvas.drag({50, 50}, {150, 50});
    canvas.view.setTool(Tool::select);
    const qsizetype depth = canvas.view.canvas().undoDepth();
    canvas.press({100, 52});
    canvas.move({110, 60});
    canvas.move({130, 80});
    canvas.release({130, 80});
    EXPECT_EQ(canvas.items()[0].from, QPointF(80, 78));
    EXPECT_EQ(canvas.view.canvas().undoDepth(), depth + 1);
    // A click on empty space clears the selection and moves nothing.
    canvas.press({300, 250});
    canvas.move({320, 260});
    canvas.release({320, 260});
    EXPECT_EQ(canvas.view.canvas().selected(), std::nullopt);
    EXPECT_EQ(canvas.items()[0].from, QPointF(80, 78));
    canvas.key(6, Qt::Key_Z, QStringLiteral("z"), Qt::ControlModifier);
    EXPECT_EQ(canvas.items()[0].from, QPointF(50, 50));
    canvas.key(6, Qt::Key_Z, QStringLiteral("Z"), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(canvas.items()[0].from, QPointF(80, 78));
}

TEST(CanvasInput, CropReturnsToTheLastToolOrStays)
{
    MarkupPrefs prefs;
    Canvas canvas;
    std::optional<Tool> told;
    canvas.view.canvas().onToolKey = [&](Tool tool) { told = tool; };
    ASSERT_EQ(canvas.tool(), Tool::arrow);
    canvas.key(8, Qt::Key_C, QStringLiteral("c"));
    ASSERT_EQ(canvas.tool(), Tool::crop);
    EXPECT_EQ(told, Tool::crop);

    canvas.drag({50, 50}, {56, 150});
    EXPECT_EQ(canvas.view.canvas().crop(), std::nullopt) << "6 × 100 is too narrow";
    EXPECT_EQ(canvas.tool(), Tool::crop);

    canvas.drag({-20.5, 40.4}, {80, 120});
    EXPECT_EQ(canvas.view.canvas().crop(), QRectF(0, 40, 80, 80)) << "inside the image, integral";
    EXPECT_EQ(canvas.tool(), Tool::arrow);
    EXPECT_EQ(told, Tool::arrow);
    EXPECT_TRUE(canvas.items().isEmpty());
}

TEST(CanvasInput, TextFieldOpensAtTheClickAndReturnCommits)
{
    MarkupPrefs prefs;
    Canvas canvas;
    canvas.key(17, Qt::Key_T, QStringLiteral("t"));
    ASSERT_EQ(canvas.tool(), Tool::text);
    canvas.click({100, 200});
    QLineEdit* field = canvas.view.textField();
    ASSERT_TRUE(field);
    // The field stands back by a line edit's fixed margins, so its text starts at the click.
    EXPECT_EQ(field->geometry().topLeft(), QPoint(98, 99)) << "the field's text starts at the click";
    type(field, QStringLiteral("Срок rtv"));
    // Letters typed into the field are text, not tool keys.
    EXPECT_EQ(canvas.tool(), Tool::text);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(canvas.view.textField());
    ASSERT_EQ(canvas.items().size(), 1);
    EXPECT_EQ(canvas.items()[0].tool, Tool::text);
    EXPECT_EQ(canvas.items()[0].text, QStringLiteral("Срок rtv"));
    EXPECT_EQ(canvas.items()[0].from, QPointF(100, 200));

    // Return on an empty field adds nothing.
    canvas.click({200, 100});
    ASSERT_TRUE(canvas.view.textField());
    QTest::keyClick(canvas.view.textField(), Qt::Key_Return);
    EXPECT_EQ(canvas.items().size(), 1);

    // A click elsewhere commits the text and opens the next field there.
    canvas.click({50, 50});
    type(canvas.view.textField(), QStringLiteral("один"));
    canvas.click({250, 250});
    ASSERT_EQ(canvas.items().size(), 2);
    EXPECT_EQ(canvas.items()[1].text, QStringLiteral("один"));
    ASSERT_TRUE(canvas.view.textField());
    // So does choosing a tool.
    type(canvas.view.textField(), QStringLiteral("два"));
    canvas.view.setTool(Tool::rect);
    ASSERT_EQ(canvas.items().size(), 3);
    EXPECT_EQ(canvas.items()[2].from, QPointF(250, 250));
    EXPECT_FALSE(canvas.view.textField());
}

TEST(CanvasInput, ToolLettersGoByKeyPositionUnderAnyLayout)
{
    MarkupPrefs prefs;
    Canvas canvas;
    // What a Russian layout types on each tool's key.
    const std::pair<Tool, const char*> russian[] = {{Tool::crop, "с"}, {Tool::select, "м"}, {Tool::rect, "к"},
        {Tool::filled, "а"}, {Tool::ellipse, "щ"}, {Tool::line, "д"}, {Tool::arrow, "ф"}, {Tool::text, "е"},
        {Tool::pixelate, "ч"}, {Tool::spotlight, "ы"}, {Tool::counter, "т"}, {Tool::pen, "з"}, {Tool::marker, "р"}};
    for (const auto& [tool, letter] : russian) {
        SCOPED_TRACE(letter);
        canvas.key(Tools::keyCode(tool), Qt::Key_unknown, QString::fromUtf8(letter));
        EXPECT_EQ(canvas.tool(), tool);
    }
    // A letter with a modifier is no tool key.
    canvas.key(Tools::keyCode(Tool::rect), Qt::Key_R, QStringLiteral("r"), Qt::ControlModifier);
    EXPECT_EQ(canvas.tool(), Tool::marker);
    // Events made in the process carry no keycode: the Latin key stands for its position.
    QTest::keyClick(&canvas.view, Qt::Key_O);
    EXPECT_EQ(canvas.tool(), Tool::ellipse);
    // Changing the tool remembers the last one, never crop.
    EXPECT_EQ(canvas.view.canvas().lastTool(), Tool::marker);
}

} // namespace
