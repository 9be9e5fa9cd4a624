// The hover-control base: how presses, drags, releases and enter/leave become hover, press
// and click; hit testing; and what accessibility tools see.
#include "app/controls/HoverControl.h"
#include "app/controls/ControlTestKit.h"
#include "app/rows/PrefSwitch.h"
#include "support/QtPrinters.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QMouseEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace ControlTestKit;

namespace {

// A control that writes down everything it is told.
class LoggedControl : public HoverControl {
public:
    LoggedControl()
    {
        // Both callbacks are set for every case, so a click or hover change that a test does not
        // expect still shows up in the log.
        resize(80, 30);
        onClick = [this] { log << "click"; };
        onHover = [this](bool hovered) { log << (hovered ? "onHover true" : "onHover false"); };
    }
    // The base runs first, so the entry follows whatever it does. One entry is written for each
    // call, not for each change of state, which is why a repeated false appears as a second
    // "released" in the expected lists.
    void setPressed(bool pressed) override
    {
        HoverControl::setPressed(pressed);
        log << (pressed ? "pressed" : "released");
    }
    QStringList log;

protected:
    // Logged apart from onHover so that the lists also fix the order of the two: this hook comes
    // before the callback.
    void hoverChanged() override { log << (isHovered() ? "hoverChanged in" : "hoverChanged out"); }
};

// With the 80x30 size set in LoggedControl, (40, 15) is the middle and (120, 15) lies 40 px past
// the right edge at the same height.
const QPoint inside(40, 15);
const QPoint outside(120, 15);

void press(QWidget& w, QPoint at)
{
    QTest::mousePress(&w, Qt::LeftButton, {}, at);
}
// The call names no button, so it counts as a drag only between press() and release() on the same
// widget.
void drag(QWidget& w, QPoint to)
{
    QTest::mouseMove(&w, to);
} // the button is held: a drag
void release(QWidget& w, QPoint at)
{
    QTest::mouseRelease(&w, Qt::LeftButton, {}, at);
}

} // namespace

// Each case runs on a fresh control and compares the whole log, so an extra or missing call fails
// just as a wrong order does. "click" comes after "released": the pressed state is already off
// when onClick runs.
TEST(HoverControl, PressDragAndReleaseMakeAClickOnlyInside)
{
    struct Case {
        const char* name;
        std::function<void(LoggedControl&)> run;
        QStringList log;
    };
    const std::vector<Case> cases {
        {"press and release inside",
            [](LoggedControl& c) {
                press(c, inside);
                release(c, inside);
            },
            {"pressed", "released", "click"}},
        {"press, drag out, release outside: no click",
            [](LoggedControl& c) {
                press(c, inside);
                drag(c, outside);
                // The drag out has already logged one "released"; the release outside logs the
                // second and must not add a click.
                release(c, outside);
            },
            {"pressed", "released", "released"}},
        {"press, drag out and back in, release: one click",
            [](LoggedControl& c) {
                press(c, inside);
                drag(c, outside);
                // Coming back inside presses again without a new mouse press, and the single click
                // comes from the release.
                drag(c, inside);
                release(c, inside);
            },
            {"pressed", "released", "pressed", "released", "click"}},
        {"leave while held ends hover and press; a drag back in presses, a release clicks",
            [](LoggedControl& c) {
                sendEnter(c);
                press(c, inside);
                // Leaving clears the pressed state but not the fact that the press began here, so
                // the next move inside presses again. No second enter is sent, so the list has no
                // second "hoverChanged in".
                sendLeave(c);
                drag(c, inside);
                release(c, inside);
            },
            {"hoverChanged in", "onHover true", "pressed", "hoverChanged out", "onHover false", "released", "pressed",
                "released", "click"}},
        {"a release without a press here does nothing", [](LoggedControl& c) { release(c, inside); }, {}},
        {"other buttons do nothing",
            [](LoggedControl& c) {
                QTest::mousePress(&c, Qt::RightButton, {}, inside);
                QTest::mouseRelease(&c, Qt::RightButton, {}, inside);
            },
            {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedControl control;
        c.run(control);
        EXPECT_EQ(control.log, c.log);
        EXPECT_FALSE(control.isPressed());
    }
}

TEST(HoverControl, HoverFollowsEnterAndLeave)
{
    LoggedControl control;
    sendEnter(control);
    EXPECT_TRUE(control.isHovered());
    // During a drag the hover state stays where enter and leave left it.
    press(control, inside);
    drag(control, outside);
    EXPECT_TRUE(control.isHovered());
    release(control, outside);
    // The last "released" in the list below comes from this leave: it clears the pressed state
    // even though the button is already up.
    sendLeave(control);
    EXPECT_FALSE(control.isHovered());
    EXPECT_EQ(control.log,
        (QStringList {"hoverChanged in", "onHover true", "pressed", "released", "released", "hoverChanged out",
            "onHover false", "released"}));
}

TEST(HoverControl, DisabledControlIgnoresThePointerAndLetsGo)
{
    LoggedControl control;
    sendEnter(control);
    press(control, inside);
    control.log.clear();
    // No leave or release is sent, so disabling has to clear both states by itself.
    control.setEnabled(false);
    EXPECT_FALSE(control.isHovered());
    EXPECT_FALSE(control.isPressed());
    // What disabling itself logs is left open; from here on the log must stay empty.
    control.log.clear();

    sendEnter(control);
    QTest::mouseClick(&control, Qt::LeftButton, {}, inside);
    EXPECT_FALSE(control.isHovered());
    EXPECT_TRUE(control.log.isEmpty()) << control.log.join(", ").toStdString();
}

TEST(HoverControl, ClickMayDeleteTheControl)
{
    auto* control = new HoverControl;
    control->resize(50, 20);
    bool clicked = false;
    control->onClick = [&] {
        clicked = true;
        // The callback destroys the control that is running it, so the control may touch no member
        // once onClick returns. `clicked` is a local and is set first, because the closure may go
        // with the control.
        delete control;
    };
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(clicked);
}

TEST(HoverControl, WholeAreaAnswersAndPressesStayOffThePanel)
{
    // A panel that would move its window when its background is pressed.
    class DraggablePanel : public QWidget {
    public:
        int backgroundPresses = 0;

    protected:
        // The base is not called and the event stays accepted, so the count is exactly the presses
        // that got as far as the panel.
        void mousePressEvent(QMouseEvent*) override { ++backgroundPresses; }
    };

    DraggablePanel panel;
    panel.resize(300, 200);
    auto* control = new HoverControl(&panel);
    control->setGeometry(20, 20, 160, 40);
    // A label inside the control, as a subclass would add one.
    auto* label = new QLabel(QStringLiteral("Подпись"), control);
    label->setGeometry(10, 5, 140, 30);
    auto* hidden = new HoverControl(&panel);
    hidden->setGeometry(20, 100, 160, 40);
    int clicks = 0;
    int hiddenClicks = 0;
    control->onClick = [&] { ++clicks; };
    hidden->onClick = [&] { ++hiddenClicks; };
    hidden->hide();
    showUnreachable(panel);
    // geometry() is in the panel's coordinates, which gives (99, 119): a spot where only the panel
    // is left once `hidden` is hidden.
    const QPoint hiddenSpot = hidden->geometry().center();

    EXPECT_EQ(control->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
    // The label's centre is (79, 19) in the control and (99, 39) on the panel, hence mapTo().
    // childAt() would return the label if it took the mouse itself.
    EXPECT_EQ(panel.childAt(control->mapTo(&panel, label->geometry().center())), control);

    clickThroughWindow(*label, label->rect().center());
    EXPECT_EQ(clicks, 1) << "a click on the label reaches the control";
    EXPECT_EQ(panel.backgroundPresses, 0) << "the press did not reach the panel behind";
    EXPECT_FALSE(control->hasFocus());

    clickThroughWindow(panel, hiddenSpot);
    EXPECT_EQ(hiddenClicks, 0) << "a hidden control gets no clicks";
    EXPECT_EQ(panel.backgroundPresses, 1);
}

TEST(HoverControl, AccessibilityPressRunsTheClickOrIsNotOffered)
{
    HoverControl control;
    control.setAccessibleName(QStringLiteral("Снять"));
    // Qt keeps the interface in its own cache, so the test does not delete it. The same `face` is
    // used after onClick and the enabled state change, which shows that it reads them live.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&control);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), "Снять");
    ASSERT_NE(face->actionInterface(), nullptr);
    EXPECT_TRUE(face->actionInterface()->actionNames().isEmpty()) << "no onClick: no press offered";
    // A tool may ask for an action that was not offered; without onClick this has nothing to run,
    // and performPress() reports that with false.
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(control.performPress());

    int clicks = 0;
    control.onClick = [&] { ++clicks; };
    EXPECT_EQ(face->actionInterface()->actionNames(), QStringList {QAccessibleActionInterface::pressAction()});
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
    control.setEnabled(false);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1) << "a disabled control is not pressed";

    // A switch is a check box and says whether it is on.
    PrefSwitch toggle(true, {});
    QAccessibleInterface* check = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->role(), QAccessible::CheckBox);
    EXPECT_TRUE(check->state().checkable);
    EXPECT_TRUE(check->state().checked);
    // The press goes through the switch's own handling, so it turns off, and the interface fetched
    // earlier must report the new state.
    check->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(toggle.isOn());
    EXPECT_FALSE(check->state().checked);
}
