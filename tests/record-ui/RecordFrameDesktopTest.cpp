#include "record-ui/RecordFrame.h"

#include "app/controls/PillButton.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/Prefs.h"
#include "app/prefs/RecSettings.h"
#include "record-ui/BarPanel.h"
#include "record-ui/ControlButton.h"
#include "record-ui/FrameWindow.h"
#include "record-ui/Lesson.h"
#include "record-ui/LessonBar.h"
#include "record-ui/RecordControls.h"
#include "record-ui/VeilWindow.h"
#include "recording/Recorder.h"
#include "support/ChildProcess.h"
#include "support/ClipboardOwner.h"
#include "support/DesktopRect.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"
#include "support/XTools.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <qcorotask.h>

#include <cstdlib>

namespace {

// A white window of another kind of program below the frame; it counts the presses it gets.
class Target : public QWidget {
public:
    Target()
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(200, 200, 800, 600);
    }
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The headless screen is 1920 × 1080: a desktop y of d is the Qt y 1080 − d.
// The area: Qt (400, 400) to (700, 600), inside the target.
const QRectF kArea(400, 480, 300, 200);

// A click as a hand gives it: the pointer arrives, rests a moment, then the button goes.
bool click(QPoint at)
{
    if (!XTools::xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}))
        return false;
    QTest::qWait(80);
    return XTools::xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

QByteArray activeWindow()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    xprop.waitForFinished(5000);
    return xprop.readAllStandardOutput().trimmed();
}

// The frame's line, as against the white target or a veil over it.
bool isRed(const QColor& pixel)
{
    return pixel.red() > 240 && pixel.green() < 80;
}

bool shown(QWidget* w)
{
    return XTools::waitUntil([w] { return w && XTools::windowState(w->winId()).viewable; });
}

class RecordFrameDesktopTest : public testing::Test {
protected:
    RecordFrameDesktopTest()
    {
        Prefs::registerDefaults();
        target.show();
        EXPECT_TRUE(shown(&target));
        EXPECT_TRUE(XTools::waitUntil([] { return XTools::screenPixel({300, 300}) == QColor(Qt::white); }));
    }
    ~RecordFrameDesktopTest() override
    {
        PrefStore::shared().set(PrefKey::recPin, false);
        XTools::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    void showFrame(bool compositor, std::function<void(QRectF)> onResize)
    {
        frame.hasCompositor = [compositor] { return compositor; };
        frame.show(kArea, std::nullopt, std::move(onResize));
        ASSERT_TRUE(shown(frame.frameWindow()));
        // Both stand outside the window manager's control.
        EXPECT_TRUE(XTools::windowState(frame.frameWindow()->winId()).overrideRedirect);
        for (VeilWindow* veil : frame.veils()) {
            ASSERT_TRUE(shown(veil));
            EXPECT_TRUE(XTools::windowState(veil->winId()).overrideRedirect);
        }
        // The compositor has drawn the frame: its line is red on screen.
        ASSERT_TRUE(XTools::waitUntil([] { return XTools::screenPixel({399, 500}).red() > 200; }));
        QTest::qWait(100);
    }

    // Presses the target got from a click at `at`.
    int pressesFrom(QPoint at)
    {
        const int before = target.presses;
        EXPECT_TRUE(click(at));
        XTools::waitUntil([&] { return target.presses > before; }, 700);
        return target.presses - before;
    }

    Target target;
    RecordFrame frame;
};

TEST_F(RecordFrameDesktopTest, ClicksPassThroughFixedAndPinnedFramesAndAPassThroughVeil)
{
    struct Case {
        const char* name;
        bool pin;
        bool callback;
        bool dimAfter; // the route's "rec.dim" veil over a fixed frame
    };
    const std::vector<Case> cases {
        {"fixed", false, false, false},
        {"fixed with a pass-through veil", false, false, true},
        {"pinned", true, true, false},
    };
    for (const Case& c : cases) {
        PrefStore::shared().set(PrefKey::recPin, c.pin);
        std::function<void(QRectF)> onResize;
        if (c.callback)
            onResize = [](QRectF) {};
        showFrame(true, onResize);
        if (c.dimAfter)
            frame.dim(kArea, false);
        EXPECT_EQ(pressesFrom({550, 500}), 1) << c.name << ": inside the area";
        EXPECT_EQ(pressesFrom({399, 500}), 1) << c.name << ": on the red line";
        EXPECT_EQ(pressesFrom({300, 300}), 1) << c.name << ": outside, on the veil if any";
        frame.hide();
    }
}

TEST_F(RecordFrameDesktopTest, ABlockingVeilSwallowsClicksInItsHoleToo)
{
    for (bool compositor : {true, false}) {
        showFrame(compositor, [](QRectF) {});
        ASSERT_EQ(frame.veils().size(), 1);
        EXPECT_EQ(frame.veils().first()->isTranslucent(), compositor);
        EXPECT_EQ(pressesFrom({300, 300}), 0) << "compositor " << compositor << ": outside the hole";
        EXPECT_EQ(pressesFrom({550, 500}), 0) << "compositor " << compositor << ": inside the hole";
        frame.hide();
        // Once the veil is gone the same click arrives.
        EXPECT_EQ(pressesFrom({550, 500}), 1) << "compositor " << compositor;
    }
}

TEST_F(RecordFrameDesktopTest, VeilIsDarkOutsideTheHoleAndUntouchedInside)
{
    showFrame(true, [](QRectF) {});
    // The veil and the frame are two windows, painted each in its own time on a busy machine:
    // the pixels are read once both show.
    ASSERT_TRUE(XTools::waitUntil([] {
        return XTools::screenPixel({300, 300}).red() < 150 && isRed(XTools::screenPixel({399, 450}));
    })) << "veil "
        << XTools::screenPixel({300, 300}).name().toStdString() << ", line "
        << XTools::screenPixel({399, 450}).name().toStdString();
    // White under 45 % black is about 140; the hole and the 2-pt gap around the red line stay
    // white.
    const QColor outside = XTools::screenPixel({300, 300});
    EXPECT_NEAR(outside.red(), 140, 6);
    EXPECT_EQ(XTools::screenPixel({550, 500}), QColor(Qt::white));
    EXPECT_EQ(XTools::screenPixel({401, 500}), QColor(Qt::white)); // the first area pixel
    // The frame stands above the veil: its line is the full red.
    const QColor line = XTools::screenPixel({399, 450});
    EXPECT_GT(line.red(), 240);
    EXPECT_LT(line.green(), 80);
}

TEST_F(RecordFrameDesktopTest, AnEdgeDragResizesFrameAndHole)
{
    QList<QRectF> reported;
    showFrame(true, [&](QRectF r) { reported << r; });
    // Grab the right edge 2 pt outside the area and pull it 50 pt to the right.
    ASSERT_TRUE(XTools::drag({702, 500}, {752, 500}));
    ASSERT_TRUE(XTools::waitUntil([&] { return !reported.isEmpty() && reported.last().width() == 350; }));
    EXPECT_EQ(reported.last(), QRectF(400, 480, 350, 200));
    EXPECT_EQ(frame.frameWindow()->geometry(), QRect(390, 390, 370, 220));
    // The hole follows: the pixel right of the old edge is now inside, and white.
    EXPECT_EQ(frame.veils().first()->hole(), QRectF(398, 398, 354, 204));
    EXPECT_TRUE(XTools::waitUntil([] { return XTools::screenPixel({730, 500}) == QColor(Qt::white); }));
    // A drag starting deep inside the area does nothing.
    const qsizetype steps = reported.size();
    ASSERT_TRUE(XTools::drag({550, 500}, {600, 450}));
    QTest::qWait(200);
    EXPECT_EQ(reported.size(), steps);
}

// The right edge is grabbed anywhere from 10 pt outside the area to 6 pt inside it, whether the
// frame is drawn by a compositor or shaped to its line; deeper inside nothing is grabbed.
TEST_F(RecordFrameDesktopTest, TheGrabBandIsSixteenPointsWide)
{
    struct Case {
        int x; // the area's right edge is at 700
        bool grabs;
    };
    for (const bool compositor : {true, false}) {
        for (const Case c : {Case {709, true}, Case {702, true}, Case {695, true}, Case {692, false}}) {
            QList<QRectF> reported;
            showFrame(compositor, [&](QRectF r) { reported << r; });
            ASSERT_TRUE(XTools::drag({c.x, 500}, {c.x + 40, 500}));
            if (c.grabs) {
                EXPECT_TRUE(XTools::waitUntil([&] { return !reported.isEmpty() && reported.last().width() == 340; }))
                    << "compositor " << compositor << ", x " << c.x;
            } else {
                QTest::qWait(200);
                EXPECT_TRUE(reported.isEmpty()) << "compositor " << compositor << ", x " << c.x;
            }
            frame.hide();
            frame.undim();
        }
    }
}

TEST_F(RecordFrameDesktopTest, ABarShownAfterTheVeilComesAboveIt)
{
    frame.hasCompositor = [] { return true; };
    frame.show(kArea, std::nullopt, [](QRectF) {});
    ASSERT_TRUE(shown(frame.veils().first()));
    ASSERT_TRUE(XTools::waitUntil([] { return XTools::screenPixel({300, 300}).red() < 150; }));

    RecordControls controls;
    ScreenInfo screen;
    screen.frame = QRect(0, 0, 1920, 1080);
    screen.available = screen.frame;
    controls.show(screen, false);
    frame.stayBelow(controls.panel());
    ASSERT_TRUE(shown(controls.panel()));
    // The bar's background, about 33 grey: under the veil it would read below 20.
    const QPoint grip = controls.panel()->geometry().topRight() + QPoint(-11, 8);
    EXPECT_TRUE(XTools::waitUntil([&] { return XTools::screenPixel(grip).red() > 28; }))
        << XTools::screenPixel(grip).red();
}

// The lesson bar is up before the recording panel's blocking veil maps over the whole screen;
// its pills must still take clicks, wherever the window manager stacked the bar.
TEST_F(RecordFrameDesktopTest, AWindowKeptClickableStaysAboveABlockingVeil)
{
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept clickable" : "not kept");
        LessonBar bar;
        int retakes = 0;
        bar.onRetake = [&] { ++retakes; };
        Lesson lesson;
        lesson.name = QStringLiteral("Урок");
        lesson.parts = {{QStringLiteral("/nowhere/01.mp4"), 12}};
        bar.show(lesson);
        ASSERT_TRUE(shown(bar.panel()));
        QTest::qWait(300);
        frame.keepClickable = [&bar, kept]() -> QWidget* { return kept ? bar.panel() : nullptr; };

        // The recording panel stand-in, which the frame stays below, and then the blocking veil.
        RecordControls controls;
        ScreenInfo screen;
        screen.frame = QRect(0, 0, 1920, 1080);
        screen.available = screen.frame;
        controls.show(screen, false);
        ASSERT_TRUE(shown(controls.panel()));
        frame.hasCompositor = [] { return true; };
        frame.show(kArea, std::nullopt, [](QRectF) {});
        frame.stayBelow(controls.panel());
        ASSERT_TRUE(shown(frame.veils().first()));
        ASSERT_TRUE(XTools::waitUntil([] { return XTools::screenPixel({300, 300}).red() < 150; }));
        QTest::qWait(300);

        PillButton* retake = bar.retakeButton();
        ASSERT_TRUE(click(retake->mapToGlobal(retake->rect().center())));
        XTools::waitUntil([&] { return retakes > 0; }, 1000);
        EXPECT_EQ(retakes, kept ? 1 : 0);
        frame.hide();
        frame.stayBelow(nullptr);
        frame.keepClickable = nullptr;
    }
}

TEST_F(RecordFrameDesktopTest, TheBarStaysAboveTheVeilAndNeverTakesTheFocus)
{
    ClipboardOwner other("otherprogram", "OtherProgram");
    ASSERT_TRUE(other.isReady());
    ASSERT_TRUE(other.activate());
    const QByteArray before = activeWindow();
    ASSERT_FALSE(before.isEmpty());

    RecordControls controls;
    int pauses = 0;
    controls.onPause = [&] { ++pauses; };
    ScreenInfo screen;
    screen.frame = QRect(0, 0, 1920, 1080);
    screen.available = screen.frame;
    controls.show(screen, true);
    BarPanel* panel = controls.panel();
    ASSERT_TRUE(shown(panel));
    ASSERT_TRUE(XTools::waitUntil([&] { return XTools::windowState(panel->winId()).rootGeometry.isValid(); }));
    QTest::qWait(300);
    const QPoint grip = panel->geometry().topRight() + QPoint(-11, 8);
    const QColor undimmed = XTools::screenPixel(grip);

    // The recorded area's frame and its pass-through veil go up after the bar; the bar stays on top.
    frame.hasCompositor = [] { return true; };
    frame.show(kArea, std::nullopt, nullptr);
    frame.dim(kArea, false);
    frame.stayBelow(panel);
    ASSERT_TRUE(shown(frame.veils().first()));
    ASSERT_TRUE(XTools::waitUntil([] { return XTools::screenPixel({300, 300}).red() < 150; }));
    // The window manager may restack for a moment after the veil maps; the bar ends on top.
    const auto barUndimmed = [&] {
        const QColor now = XTools::screenPixel(grip);
        return std::abs(now.red() - undimmed.red()) <= 3 && std::abs(now.green() - undimmed.green()) <= 3;
    };
    EXPECT_TRUE(XTools::waitUntil(barUndimmed, 3000));

    const QPoint pause = controls.pauseButton()->mapToGlobal(controls.pauseButton()->rect().center());
    ASSERT_TRUE(click(pause));
    ASSERT_TRUE(XTools::waitUntil([&] { return pauses == 1; }));
    QTest::qWait(300);
    EXPECT_EQ(activeWindow(), before);
    // Whatever the window manager restacked on the click, the bar is still above the veil.
    EXPECT_TRUE(XTools::waitUntil(barUndimmed, 3000));
}

} // namespace

namespace {

TEST_F(RecordFrameDesktopTest, TheGripMovesTheBar)
{
    RecordControls controls;
    ScreenInfo screen;
    screen.frame = QRect(0, 0, 1920, 1080);
    screen.available = screen.frame;
    controls.show(screen, false);
    BarPanel* panel = controls.panel();
    ASSERT_TRUE(shown(panel));
    QTest::qWait(200);
    const QRect before = XTools::windowState(panel->winId()).rootGeometry;
    const QPoint grip = before.topRight() + QPoint(-11, 26);
    ASSERT_TRUE(XTools::movePointer(grip));
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    QTest::qWait(300);
    for (int step = 1; step <= 10; ++step) {
        const QPoint at = grip - QPoint(30, 20) * step;
        XTools::xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        QTest::qWait(50);
    }
    // The window manager takes over the drag when it gets round to it; on a busy machine that can be
    // after the last step. Each look nudges the pointer off the end point and back, so a move that
    // has begun late still ends where the hand stopped.
    const QPoint end = grip - QPoint(300, 200);
    EXPECT_TRUE(XTools::waitUntil(
        [&] {
            XTools::xdotool({QStringLiteral("mousemove"), QString::number(end.x() + 1), QString::number(end.y())});
            XTools::xdotool({QStringLiteral("mousemove"), QString::number(end.x()), QString::number(end.y())});
            QTest::qWait(50);
            return XTools::windowState(panel->winId()).rootGeometry.topLeft() == before.topLeft() - QPoint(300, 200);
        },
        5000))
        << "from " << before.x() << "," << before.y() << " to " << XTools::windowState(panel->winId()).rootGeometry.x()
        << "," << XTools::windowState(panel->winId()).rootGeometry.y();
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    // Showing it again puts it back at the bottom centre.
    controls.show(screen, false);
    ASSERT_TRUE(shown(controls.panel()));
    EXPECT_TRUE(XTools::waitUntil(
        [&] { return XTools::windowState(controls.panel()->winId()).rootGeometry.topLeft() == before.topLeft(); }));
}

} // namespace

// The recording leaves the frame and the veil out and paints what lies beneath them itself;
// where the desktop publishes no picture of itself, beneath them is the colour the screen shows
// on the bare root (a plain root colour, or the compositor's own fill). The veil over the rest
// of the screen hides none of that colour: dimmed or not, the bare desktop records as it shows.
TEST(RecordFrameRecording, TheBareDesktopRecordsAsTheScreenShowsItDimmedOrNot)
{
    RecSettings::registerDefaults();
    const auto run = [](const QString& program, const QStringList& arguments) {
        const ChildResult result = runProgram(program, arguments, QProcessEnvironment::systemEnvironment(), 10000);
        return result.finished && result.exitCode == 0;
    };
    const QStringList unpublish {"-root", "-remove", "_XROOTPMAP_ID", "-remove", "ESETROOT_PMAP_ID"};
    ASSERT_TRUE(run(QStringLiteral("xprop"), unpublish));
    ASSERT_TRUE(run(QStringLiteral("xsetroot"), {"-solid", "#7a6a5a"}));
    QTest::qWait(300);
    const QRect area(1200, 300, 320, 240); // root pixels, on the bare desktop
    const QColor shown = XTools::screenPixel(area.center());
    ASSERT_TRUE(shown.isValid());
    for (const bool dimmed : {false, true}) {
        SCOPED_TRACE(dimmed ? "dimmed" : "not dimmed");
        RecordFrame frame;
        frame.show(desktopOf(area), std::nullopt, {});
        if (dimmed)
            frame.dim(desktopOf(area), false);
        ASSERT_TRUE(XTools::waitUntil([&] { return XTools::screenPixel(area.topLeft() - QPoint(1, 0)).red() > 200; }))
            << "the frame is not on screen";
        if (dimmed)
            ASSERT_TRUE(XTools::waitUntil([&] {
                return XTools::screenPixel({100, 900}).value() < shown.value() - 20;
            })) << "the veil is not on screen";
        EXPECT_EQ(XTools::screenPixel(area.center()), shown) << "the screen shows the area otherwise";

        Recorder recorder;
        auto started = QCoro::waitFor(recorder.start(RecordTarget::area(desktopOf(area)), false, false, std::nullopt));
        ASSERT_TRUE(started.ok()) << started.error().description().toStdString();
        QTest::qWait(1000);
        auto stopped = QCoro::waitFor(recorder.stop());
        ASSERT_TRUE(stopped.ok()) << stopped.error().description().toStdString();
        const QString file = stopped.value().base;
        const RgbFrame picture = frameAt(file, 0.5, area.width(), area.height());
        for (const QPoint at : {QPoint(20, 20), QPoint(160, 120), QPoint(300, 220)}) {
            const std::vector<int> rgb = picture.at(at.x(), at.y());
            EXPECT_NEAR(rgb[0], shown.red(), 8) << "at " << at.x() << ", " << at.y();
            EXPECT_NEAR(rgb[1], shown.green(), 8) << "at " << at.x() << ", " << at.y();
            EXPECT_NEAR(rgb[2], shown.blue(), 8) << "at " << at.x() << ", " << at.y();
        }
        for (const QString& part : stopped.value().parts)
            QFile::remove(part);
    }
    run(QStringLiteral("xsetroot"), {"-solid", "#000000"});
}
