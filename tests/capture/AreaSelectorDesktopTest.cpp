// The area selector and the frozen screens on the real headless desktop, driven by xdotool:
// a dragged rectangle arrives in desktop points (at scale 1 and 2, and on a screen left of
// the primary), Escape cancels from another window of ours and from another program (which
// still gets the key), a second selection is refused and leaves nothing behind, a frozen
// selection is cut from the frozen picture after the screen changed, a route's key hook sees
// Escape first, and the overlay looks as it should.
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/AreaSelector.h"
#include "capture/FreezeFrame.h"
#include "capture/SelectionView.h"
#include "platform/KeyMap.h"
#include "platform/Overlay.h"
#include "support/ChildProcess.h"
#include "support/OtherXClient.h"
#include "support/XTools.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

// Turns the rectangle into text, so a mismatch prints both rectangles readably. QString::arg()
// writes a double with six significant digits, so rounding noise further down does not make two
// equal selections differ.
std::string str(const QRectF& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// What one selection reported.
struct Outcome {
    // Counted rather than flagged, so that a selection reporting twice, or both selecting and
    // cancelling, shows up in the checks.
    int selects = 0;
    int cancels = 0;
    QRectF rect;
};

// The handler keeps a reference, so the Outcome must still be alive whenever the selector calls
// it.
AreaSelector::SelectHandler recordSelect(Outcome& outcome)
{
    return [&outcome](QRectF rect) {
        ++outcome.selects;
        outcome.rect = rect;
    };
}

AreaSelector::CancelHandler recordCancel(Outcome& outcome)
{
    return [&outcome] { ++outcome.cancels; };
}

// Root pixels per Qt point.
double rootScale()
{
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

// xdotool works in root pixels, the tests in Qt points. The primary screen's ratio is applied to
// the whole root: (100, 150) becomes "200", "300" at scale 2 and stays as it is at scale 1.
QStringList at(QPoint qt)
{
    const double k = rootScale();
    return {QString::number(qRound(qt.x() * k)), QString::number(qRound(qt.y() * k))};
}

// The wait keeps the event loop running, so our windows have handled the motion before the next
// step of a gesture is sent.
bool moveTo(QPoint qt)
{
    const bool moved = XTools::xdotool(QStringList {QStringLiteral("mousemove")} + at(qt));
    QTest::qWait(30);
    return moved;
}

// A left-button drag between two Qt global points, in a few steps.
bool drag(QPoint from, QPoint to)
{
    // The pointer has to arrive before the button goes down, since the press fixes the corner the
    // selection starts from.
    if (!moveTo(from) || !XTools::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    QTest::qWait(30);
    // Multiplying before dividing makes the fourth step land exactly on the end point. From (100,
    // 150) to (250, 225) the first step adds (150, 75) / 4, rounded to (38, 19), and so goes to
    // (138, 169).
    for (int step = 1; step <= 4; ++step) {
        if (!moveTo(from + (to - from) * step / 4))
            return false;
    }
    const bool released = XTools::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QTest::qWait(30);
    return released;
}

// Takes xdotool's key names, also combined ones such as "shift+Up". Unlike the pointer helpers it
// does not wait, so the caller waits for the effect it expects.
bool pressKey(const QString& key)
{
    return XTools::xdotool({QStringLiteral("key"), key});
}

// Every overlay window shown and, with a compositor, faded in.
bool overlayUp(const AreaSelector& selector)
{
    const bool up = XTools::waitUntil([&] {
        const QList<SelectionView*> views = selector.windows();
        // Without this an empty list would pass the loop below and count as an overlay that is up.
        if (views.isEmpty())
            return false;
        for (SelectionView* view : views) {
            // Qt calls a widget visible as soon as it is shown; the X server may map its window
            // later. Both must hold before xdotool's input can reach it.
            if (!view->isVisible() || !XTools::windowState(view->winId()).viewable)
                return false;
        }
        return true;
    });
    // Time for the fade-in, which the mapped state does not tell. Pixels read earlier could show a
    // half-faded overlay.
    QTest::qWait(250);
    return up;
}

// Whether none of these windows is mapped any longer.
bool allGone(const QList<WId>& ids)
{
    // Works on window ids instead of widgets, because the views may already be deleted when this
    // is asked. An empty list is true at once, so callers make sure they collected some ids.
    return XTools::waitUntil([&] {
        for (WId id : ids) {
            if (XTools::windowState(id).viewable)
                return false;
        }
        return true;
    });
}

// To be called while the views still exist, which means before the selection ends. The order of
// the views is kept, so two lists can be compared directly.
QList<WId> idsOf(const QList<SelectionView*>& views)
{
    QList<WId> ids;
    for (SelectionView* view : views)
        ids.append(view->winId());
    return ids;
}

// A plain window of one colour.
class SolidWindow : public QWidget {
public:
    explicit SolidWindow(QColor colour, Qt::WindowFlags flags = Qt::Window)
        : QWidget(nullptr, flags)
        , fill(colour)
    {
    }
    void setColour(QColor colour)
    {
        // update() merely schedules the repaint. The new colour reaches the screen once the event
        // loop has run, so the caller has to wait before reading pixels.
        fill = colour;
        update();
    }

protected:
    // The temporary painter ends with the statement, so painting on the widget is finished before
    // the event returns.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), fill); }

private:
    QColor fill;
};

class AreaSelectorDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        // The layout variable belongs to the whole process. Clearing it here and in TearDown keeps
        // one test's injected screens out of the next.
        qunsetenv("QUOBIX_TEST_SCREENS");
        // Off unless a test asks for the loupe, whatever the stored preference was.
        PrefStore::shared().set(PrefKey::crossLoupe, false);
        // Parks the pointer in a corner, away from the places where the tests drag and read
        // pixels.
        moveTo(QPoint(5, 5));
    }
    void TearDown() override
    {
        // Removing the keys, rather than writing a value back, leaves the preferences unset for
        // whatever runs next.
        PrefStore::shared().remove(PrefKey::crossLoupe);
        PrefStore::shared().remove(PrefKey::crossMode);
        qunsetenv("QUOBIX_TEST_SCREENS");
        // Objects given to deleteLater() are deleted now. Otherwise overlay windows of this test
        // could live on into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
    }
};

// Drags (100, 150)–(250, 225) in Qt points on the primary screen and checks the result in
// desktop points, y up from the screen's bottom edge.
void dragOnPrimary(bool withLoupe)
{
    // Replaces the value from SetUp, so it has to be written before begin() builds the overlay.
    PrefStore::shared().set(PrefKey::crossLoupe, withLoupe);
    AreaSelector selector;
    Outcome outcome;
    // No shots are handed over, so the selection runs on the live screen. A failing ASSERT leaves
    // just this helper, not the test that called it.
    ASSERT_TRUE(selector.begin(std::nullopt, true, recordSelect(outcome), recordCancel(outcome)));
    ASSERT_TRUE(overlayUp(selector));
    // Taken before the drag: the selector's list is empty once the selection is over, and the ids
    // are needed to ask the X server about the windows.
    const QList<WId> ids = idsOf(selector.windows());
    ASSERT_EQ(ids.size(), 1);
    ASSERT_TRUE(drag(QPoint(100, 150), QPoint(250, 225)));
    // Waits for either outcome, so an unexpected cancel fails in the checks below instead of
    // running into the timeout.
    ASSERT_TRUE(XTools::waitUntil([&] { return outcome.selects + outcome.cancels > 0; }));
    const double height = QGuiApplication::primaryScreen()->geometry().height();
    EXPECT_EQ(outcome.selects, 1);
    EXPECT_EQ(outcome.cancels, 0);
    // The drag's lower edge, Qt y 225, becomes the rectangle's y counted from the bottom. On a
    // screen 1080 points high that is 855; at scale 2 the same screen is 540 points high and it is
    // 315. The size stays 150 x 75 points in both cases.
    EXPECT_EQ(str(outcome.rect), str(QRectF(100, height - 225, 150, 75)));
    EXPECT_TRUE(selector.windows().isEmpty());
    // instantHide: nothing of the overlay stays on screen.
    EXPECT_TRUE(allGone(ids));
}

TEST_F(AreaSelectorDesktop, DragArrivesInDesktopPointsAtScaleOne)
{
    // A process with a role was started to run one particular test, so the others step aside in
    // it.
    if (!childRole().isEmpty())
        return;
    ASSERT_EQ(rootScale(), 1);
    dragOnPrimary(false);
}

TEST_F(AreaSelectorDesktop, DragArrivesInDesktopPointsAtScaleTwo)
{
    // The child process enters this same test again, now with the role, and does the real work
    // here.
    if (childRole() == QLatin1String("scale2")) {
        ASSERT_EQ(rootScale(), 2);
        dragOnPrimary(true);
        return;
    }
    if (!childRole().isEmpty())
        return;
    // QT_SCALE_FACTOR is read when the application object is created, so another scale needs a
    // process of its own.
    const ChildResult child = runChildTest(QStringLiteral("AreaSelectorDesktop.DragArrivesInDesktopPointsAtScaleTwo"),
        QStringLiteral("scale2"), 60000, {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}});
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << child.out.constData() << child.err.constData();
    // GoogleTest also exits with 0 when its filter matches nothing. The summary line proves that
    // the child really ran one test.
    EXPECT_TRUE(child.out.contains("[  PASSED  ] 1 test")) << child.out.constData();
}

TEST_F(AreaSelectorDesktop, ASelectionOnAScreenLeftOfThePrimaryIsOffsetByItsOrigin)
{
    if (!childRole().isEmpty())
        return;
    // The primary on the right half of the X screen, a second screen on the left half.
    qputenv("QUOBIX_TEST_SCREENS", "960,0,960,1080;0,0,960,1080");
    AreaSelector selector;
    Outcome outcome;
    ASSERT_TRUE(selector.begin(std::nullopt, false, recordSelect(outcome), recordCancel(outcome)));
    ASSERT_TRUE(overlayUp(selector));
    // One overlay window per injected screen, although the X server has a single one.
    ASSERT_EQ(selector.windows().size(), 2);
    ASSERT_TRUE(drag(QPoint(100, 300), QPoint(400, 450)));
    ASSERT_TRUE(XTools::waitUntil([&] { return outcome.selects + outcome.cancels > 0; }));
    EXPECT_EQ(outcome.selects, 1);
    // Desktop coordinates start at the primary's bottom left corner, and the primary begins at Qt
    // x 960. The drag from x 100 therefore lands at -860, and its lower edge 450 at 1080 - 450 =
    // 630.
    EXPECT_EQ(str(outcome.rect), str(QRectF(100 - 960, 1080 - 450, 300, 150)));
}

// A hot key can start a selection while one of our alerts is open; the selection must still
// take the drag.
TEST_F(AreaSelectorDesktop, WorksWhileOneOfOurDialogsIsModal)
{
    if (!childRole().isEmpty())
        return;
    QMessageBox alert(QMessageBox::Information, QStringLiteral("Quobix"), QStringLiteral("Окно поверх"));
    // Modal through show() instead of exec(), so the test goes on while the alert blocks our other
    // windows.
    alert.setWindowModality(Qt::ApplicationModal);
    // Clear of the drag from (100, 150) to (250, 225), so the alert does not lie over the path.
    alert.move(700, 600);
    alert.show();
    // The selection must begin when Qt already treats the alert as modal, otherwise the drag would
    // prove nothing.
    ASSERT_TRUE(XTools::waitUntil([&] { return QGuiApplication::modalWindow() == alert.windowHandle(); }));

    AreaSelector selector;
    Outcome outcome;
    ASSERT_TRUE(selector.begin(std::nullopt, true, recordSelect(outcome), recordCancel(outcome)));
    ASSERT_TRUE(overlayUp(selector));
    ASSERT_TRUE(drag(QPoint(100, 150), QPoint(250, 225)));
    ASSERT_TRUE(XTools::waitUntil([&] { return outcome.selects + outcome.cancels > 0; }));
    EXPECT_EQ(outcome.selects, 1);
    // Just the size: the position is covered by the drag tests above.
    EXPECT_EQ(outcome.rect.size(), QSizeF(150, 75));
    EXPECT_TRUE(alert.isVisible()) << "the alert stays for the user";
}

TEST_F(AreaSelectorDesktop, EscapeInAnotherWindowOfOursCancels)
{
    if (!childRole().isEmpty())
        return;
    AreaSelector selector;
    Outcome outcome;
    ASSERT_TRUE(selector.begin(std::nullopt, false, recordSelect(outcome), recordCancel(outcome)));
    ASSERT_TRUE(overlayUp(selector));
    const QList<WId> ids = idsOf(selector.windows());

    SolidWindow other(QColor(20, 120, 220));
    other.setWindowTitle(QStringLiteral("Другое окно"));
    other.resize(200, 120);
    other.show();
    other.activateWindow();
    // Escape goes to the window with the focus. If the overlay still had it, the press would be an
    // ordinary one on the overlay and this case would go untested.
    ASSERT_TRUE(XTools::waitUntil([&] { return QGuiApplication::focusWindow() == other.windowHandle(); }));
    ASSERT_TRUE(pressKey(QStringLiteral("Escape")));
    ASSERT_TRUE(XTools::waitUntil([&] { return outcome.cancels > 0; }));
    // Leaves time for a second report, so the count of one means that the press cancelled once.
    QTest::qWait(200);
    EXPECT_EQ(outcome.cancels, 1);
    EXPECT_EQ(outcome.selects, 0);
    EXPECT_TRUE(selector.windows().isEmpty());
    EXPECT_TRUE(allGone(ids));
}

TEST_F(AreaSelectorDesktop, EscapeTakenByAnotherProgramStillCancels)
{
    if (!childRole().isEmpty())
        return;
    OtherXClient other;
    ASSERT_TRUE(other.isConnected());
    // 53 is Escape in the numbering KeyMap takes. X wants its own keycode, which depends on the
    // keyboard map, hence the lookup and the check that it found one.
    const std::optional<std::uint32_t> escape = KeyMap::xKeycode(53);
    ASSERT_TRUE(escape);
    // The other program holds Escape: the press goes to it, not to our focused overlay.
    ASSERT_TRUE(other.grab(std::uint8_t(*escape), 0));

    AreaSelector selector;
    Outcome outcome;
    ASSERT_TRUE(selector.begin(std::nullopt, false, recordSelect(outcome), recordCancel(outcome)));
    ASSERT_TRUE(overlayUp(selector));
    ASSERT_TRUE(pressKey(QStringLiteral("Escape")));
    ASSERT_TRUE(XTools::waitUntil([&] { return outcome.cancels > 0; }));
    // The selector notices the press without taking it away: the program that grabbed the key
    // still gets it, and gets it once.
    EXPECT_TRUE(XTools::waitUntil([&] { return other.presses() == 1; }));
    QTest::qWait(200);
    EXPECT_EQ(outcome.cancels, 1);
    EXPECT_EQ(outcome.selects, 0);
    // Released so that the second round below sends Escape the usual way, to our own overlay.
    other.ungrab(std::uint8_t(*escape), 0);

    // Once the selection is over, Escape is nobody's business of ours.
    Outcome later;
    ASSERT_TRUE(selector.begin(std::nullopt, false, recordSelect(later), recordCancel(later)));
    ASSERT_TRUE(overlayUp(selector));
    ASSERT_TRUE(pressKey(QStringLiteral("Escape")));
    ASSERT_TRUE(XTools::waitUntil([&] { return later.cancels > 0; }));
    QTest::qWait(300);
    // The first outcome must stay at one. A handler or key watch left over from the finished
    // selection would raise it here.
    EXPECT_EQ(outcome.cancels, 1);
    EXPECT_EQ(later.cancels, 1);
}

// A route's key hook sees Escape first, typed on the overlay or taken by another program, and
// a hook that takes it keeps the selection going; the hint pill shows the route's text. A hook
// that declines leaves Escape to cancel as usual, each press offered once.
TEST_F(AreaSelectorDesktop, AKeyHookThatTakesEscapeKeepsTheSelection)
{
    if (!childRole().isEmpty())
        return;
    AreaSelector selector;
    Outcome outcome;
    int offered = 0;
    bool takes = true;
    selector.setHint(QStringLiteral("L — переносы строк"));
    // The hook's return value decides: true takes the key and the selection goes on, false leaves
    // it to the selector. Other keys are declined uncounted, and `takes` is captured by reference
    // so that the answer can change during the selection.
    selector.setOnKey([&](quint16 code) {
        if (code != 53)
            return false;
        ++offered;
        return takes;
    });
    ASSERT_TRUE(selector.begin(std::nullopt, false, recordSelect(outcome), recordCancel(outcome)));
    ASSERT_TRUE(overlayUp(selector));
    // Reads the first overlay window that has a pill. Without one the text is empty, and the
    // comparison below fails.
    const auto pillText = [&] {
        for (SelectionView* view : selector.windows()) {
            if (view->hint())
                return view->hint()->text();
        }
        return QString();
    };
    EXPECT_EQ(pillText(), QStringLiteral("L — переносы строк"));

    ASSERT_TRUE(pressKey(QStringLiteral("Escape")));
    ASSERT_TRUE(XTools::waitUntil([&] { return offered > 0; }));
    // The overlay and the global key watch can both notice one press. The wait gives the slower of
    // them time to offer it again, which the count would show.
    QTest::qWait(400);
    EXPECT_EQ(offered, 1) << "one press, offered once";
    EXPECT_EQ(outcome.cancels, 0);
    EXPECT_TRUE(selector.isBusy());

    OtherXClient other;
    ASSERT_TRUE(other.isConnected());
    const std::optional<std::uint32_t> escape = KeyMap::xKeycode(53);
    ASSERT_TRUE(escape);
    // From here on the press bypasses the focused overlay, so the hook can learn of it solely
    // through the global watch.
    ASSERT_TRUE(other.grab(std::uint8_t(*escape), 0));
    ASSERT_TRUE(pressKey(QStringLiteral("Escape")));
    ASSERT_TRUE(XTools::waitUntil([&] { return offered > 1; }));
    QTest::qWait(400);
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(outcome.cancels, 0) << "the global watch left the selection alone";
    EXPECT_TRUE(selector.isBusy());
    other.ungrab(std::uint8_t(*escape), 0);

    // The same selection, still running, now gets a hook that declines. The third press is offered
    // once more and then cancels.
    takes = false;
    ASSERT_TRUE(pressKey(QStringLiteral("Escape")));
    ASSERT_TRUE(XTools::waitUntil([&] { return outcome.cancels > 0; }));
    QTest::qWait(300);
    EXPECT_EQ(offered, 3);
    EXPECT_EQ(outcome.cancels, 1);
    EXPECT_FALSE(selector.isBusy());
    EXPECT_FALSE(selector.hint()) << "the hint ends with the selection";
}

TEST_F(AreaSelectorDesktop, ASecondBeginIsRefusedAndLeavesNothingBehind)
{
    if (!childRole().isEmpty())
        return;
    AreaSelector selector;
    Outcome first;
    ASSERT_TRUE(selector.begin(std::nullopt, false, recordSelect(first), recordCancel(first)));
    ASSERT_TRUE(overlayUp(selector));
    const QList<WId> overlay = idsOf(selector.windows());

    // A second route freezes the screens, is refused and takes its frozen screens away.
    FreezeFrame freeze;
    const CaptureResult<QList<LoupeShot>> frozen = QCoro::waitFor(freeze.show());
    ASSERT_TRUE(frozen.ok());
    // Collected before hide(), for the check afterwards that these windows have left the screen.
    QList<WId> frozenIds;
    for (QWidget* window : freeze.windows())
        frozenIds.append(window->winId());
    // An empty list would make allGone() below true without showing anything.
    ASSERT_FALSE(frozenIds.isEmpty());
    Outcome second;
    EXPECT_FALSE(selector.begin(freeze.shots(), false, recordSelect(second), recordCancel(second)));
    freeze.hide();
    EXPECT_TRUE(allGone(frozenIds));
    // The same ids in the same order: the refused begin() neither rebuilt nor dropped the overlay
    // of the first selection.
    EXPECT_EQ(idsOf(selector.windows()), overlay);

    ASSERT_TRUE(drag(QPoint(300, 300), QPoint(360, 380)));
    ASSERT_TRUE(XTools::waitUntil([&] { return first.selects > 0; }));
    QTest::qWait(300);
    EXPECT_EQ(first.selects, 1);
    // A refused begin() says so through its return value; neither of the handlers passed to it is
    // called, even after the first selection has ended.
    EXPECT_EQ(second.selects + second.cancels, 0);
    EXPECT_TRUE(allGone(overlay));
}

TEST_F(AreaSelectorDesktop, AFrozenSelectionIsCutFromTheFrozenPicture)
{
    if (!childRole().isEmpty())
        return;
    const QColor red(220, 30, 40);
    const QColor blue(30, 40, 220);
    // Frameless, so that the geometry is exactly the painted area and no title bar shifts the
    // colour.
    SolidWindow target(red, Qt::Window | Qt::FramelessWindowHint);
    target.setGeometry(400, 300, 300, 200);
    target.show();
    // The red must have reached the screen before the freeze, or the frozen picture would not
    // contain it.
    ASSERT_TRUE(XTools::waitUntil([&] { return XTools::screenPixel(QPoint(550, 400)) == red; }));

    FreezeFrame freeze;
    const CaptureResult<QList<LoupeShot>> frozen = QCoro::waitFor(freeze.show());
    ASSERT_TRUE(frozen.ok());
    ASSERT_TRUE(freeze.isFrozen());
    // The live screen changes under the frozen picture.
    target.setColour(blue);
    QTest::qWait(300);
    // The window below has turned blue, but the frozen screens cover it and still show the red.
    EXPECT_EQ(XTools::screenPixel(QPoint(550, 400)), red);

    AreaSelector selector;
    Outcome outcome;
    std::optional<QImage> cut;
    ASSERT_TRUE(selector.begin(
        freeze.shots(), false,
        [&](QRectF rect) {
            ++outcome.selects;
            outcome.rect = rect;
            // Cut first, then hide: hide() ends the frozen state, as the check of isFrozen() below
            // shows. The cancel handler hides as well, so that the frozen screens go away
            // whichever way the selection ends.
            cut = freeze.crop(rect);
            freeze.hide();
        },
        [&] {
            ++outcome.cancels;
            freeze.hide();
        }));
    ASSERT_TRUE(overlayUp(selector));
    // Lies entirely within the target window, which spans x 400 to 700 and y 300 to 500, so a
    // correct cut is red throughout.
    ASSERT_TRUE(drag(QPoint(450, 350), QPoint(650, 450)));
    ASSERT_TRUE(XTools::waitUntil([&] { return outcome.selects + outcome.cancels > 0; }));
    ASSERT_EQ(outcome.selects, 1);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->size(), QSize(200, 100));
    // First pixel, middle and last pixel of the 200 x 100 cut: a shift towards the target's edge
    // or a wrong size would show at the corners.
    for (QPoint p : {QPoint(0, 0), QPoint(100, 50), QPoint(199, 99)})
        EXPECT_EQ(cut->pixelColor(p), red) << p.x() << "," << p.y();
    EXPECT_FALSE(freeze.isFrozen());
    EXPECT_TRUE(XTools::waitUntil([&] { return XTools::screenPixel(QPoint(550, 400)) == blue; }));
}

TEST_F(AreaSelectorDesktop, KeysNudgeThePointerAndReturnEndsTheDrag)
{
    if (!childRole().isEmpty())
        return;
    AreaSelector selector;
    Outcome outcome;
    ASSERT_TRUE(selector.begin(std::nullopt, false, recordSelect(outcome), recordCancel(outcome)));
    ASSERT_TRUE(overlayUp(selector));
    ASSERT_TRUE(moveTo(QPoint(500, 500)));
    // Return without a drag does nothing.
    ASSERT_TRUE(pressKey(QStringLiteral("Return")));
    QTest::qWait(150);
    EXPECT_EQ(outcome.selects + outcome.cancels, 0);

    // Pressed by hand instead of through drag(), because the button has to stay down while the
    // keys are typed.
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(moveTo(QPoint(600, 560)));
    ASSERT_TRUE(pressKey(QStringLiteral("Right")));
    // An arrow key moves the pointer by one point, with Shift by ten. Right takes it from (600,
    // 560) to (601, 560), Shift+Up from there to (601, 550).
    EXPECT_TRUE(XTools::waitUntil([] { return QCursor::pos() == QPoint(601, 560); }));
    ASSERT_TRUE(pressKey(QStringLiteral("shift+Up")));
    EXPECT_TRUE(XTools::waitUntil([] { return QCursor::pos() == QPoint(601, 550); }));
    ASSERT_TRUE(pressKey(QStringLiteral("Return")));
    ASSERT_TRUE(XTools::waitUntil([&] { return outcome.selects > 0; }));
    // Return has already ended the selection with the button down. The release that follows must
    // not report a second one.
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QTest::qWait(200);
    EXPECT_EQ(outcome.selects, 1);
    EXPECT_EQ(outcome.cancels, 0);
    const double height = QGuiApplication::primaryScreen()->geometry().height();
    // From (500, 500) to the nudged pointer at (601, 550): 101 wide, 50 high, with the lower edge
    // at 550.
    EXPECT_EQ(str(outcome.rect), str(QRectF(500, height - 550, 101, 50)));
}

// Grey levels of the dimmed screen: 68 % of the original.
int dimmed(int level)
{
    // A black layer with alpha 82 of 255 leaves 173 / 255 of the light: 200 becomes 135.7, rounded
    // to 136.
    return int(std::lround(level * (1 - 82.0 / 255)));
}

TEST_F(AreaSelectorDesktop, TheOverlayDimsAroundAnOutlinedSelection)
{
    if (!childRole().isEmpty())
        return;
    const QColor grey(200, 200, 200);
    SolidWindow backdrop(grey, Qt::Window | Qt::FramelessWindowHint);
    backdrop.setGeometry(100, 100, 700, 500);
    backdrop.show();
    ASSERT_TRUE(XTools::waitUntil([&] { return XTools::screenPixel(QPoint(450, 350)) == grey; }));

    // Loupe and crosshair are switched on before begin() so that the reference picture covers them
    // too.
    PrefStore::shared().set(PrefKey::crossLoupe, true);
    PrefStore::shared().set(PrefKey::crossMode, true);
    AreaSelector selector;
    Outcome outcome;
    ASSERT_TRUE(selector.begin(std::nullopt, false, recordSelect(outcome), recordCancel(outcome)));
    ASSERT_TRUE(overlayUp(selector));
    ASSERT_TRUE(moveTo(QPoint(300, 250)));
    // The button stays down until the end of the test, because the pixels are read in the middle
    // of the drag.
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (QPoint p : {QPoint(350, 300), QPoint(420, 350), QPoint(500, 400)})
        ASSERT_TRUE(moveTo(p));
    QTest::qWait(300);

    // Within the grey backdrop but outside the selection, which spans x 300 to 500 and y 250 to
    // 400. The next point lies inside it and must keep its full brightness.
    const QColor outside = XTools::screenPixel(QPoint(150, 550));
    EXPECT_NEAR(outside.red(), dimmed(200), 3);
    const QColor inside = XTools::screenPixel(QPoint(330, 380));
    EXPECT_NEAR(inside.red(), 200, 4);
    // The coral outline on the selection's left edge.
    const QColor edge = XTools::screenPixel(QPoint(299, 330));
    EXPECT_GT(edge.red(), 200);
    EXPECT_LT(edge.blue(), 150);

    // The screen as it is shown, after compositing.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(screen.isNull());
    // The selection with a margin around it. Both pictures are brought to the same format without
    // alpha, so that only colours are compared.
    const QImage area = screen.copy(QRect(250, 150, 420, 320)).convertToFormat(QImage::Format_RGB32);
    const QString referencePath = QStringLiteral(QUOBIX_SOURCE_DIR "/tests/capture/data/selector.png");
    // QUOBIX_WRITE_REFERENCE=1 renews the reference; any other value names where to keep
    // what was seen.
    const QString keep = qEnvironmentVariable("QUOBIX_WRITE_REFERENCE");
    if (!keep.isEmpty())
        area.save(keep == QLatin1String("1") ? referencePath : keep);
    const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_RGB32);
    // A reference that cannot be loaded is a null image with size 0 x 0, so it fails here before a
    // pixel is read.
    ASSERT_EQ(reference.size(), area.size());
    int differing = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QColor a = area.pixelColor(x, y);
            const QColor b = reference.pixelColor(x, y);
            // A pixel differs as soon as one channel is more than 12 levels off. Of the 420 x 320
            // = 134400 pixels fewer than 672 may do so.
            if (std::abs(a.red() - b.red()) > 12 || std::abs(a.green() - b.green()) > 12
                || std::abs(a.blue() - b.blue()) > 12)
                ++differing;
        }
    }
    // Text may be antialiased a little differently; the picture as a whole may not.
    EXPECT_LT(differing, area.width() * area.height() / 200);

    ASSERT_TRUE(XTools::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(XTools::waitUntil([&] { return outcome.selects > 0; }));
    EXPECT_EQ(
        str(outcome.rect), str(QRectF(300, QGuiApplication::primaryScreen()->geometry().height() - 400, 200, 150)));
}

} // namespace
