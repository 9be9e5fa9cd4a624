// The capture engine's arithmetic and rules over injected screen layouts and a fake backend:
// which screen an area comes from, which pixels are asked for, what is left out, and how
// failures come back. The headless X server has one screen, so several screens, other
// scales and odd arrangements are described through QUOBIX_TEST_SCREENS.
#include "FakeGrabber.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/Capture.h"
#include "capture/LoupeShot.h"
#include "capture/ScreenLayout.h"
#include "support/QtPrinters.h"
#include "support/XTools.h"

#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

namespace {

std::string str(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Six significant digits per number: fractions such as 150.5 stay visible, while the last binary
// digits do not matter.
std::string str(const QRectF& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    // Becomes part of the test's name, so the names in a suite must be unique and made of letters
    // and digits.
    return info.param.name;
}

// Indexed by the screen's place in the layout, so the colour of one pixel tells which display a
// picture came from.
const QColor kDisplayColours[] = {QColor(200, 30, 30), QColor(30, 200, 30), QColor(30, 30, 200)};

// One display per screen of the injected layout, named and placed as the screen says.
DesktopSnapshot displaysOfCurrentLayout(FakeGrabber& fake)
{
    DesktopSnapshot snapshot;
    // Read from the injected layout, so the ScreenLayoutVariable has to be set before this is
    // called.
    const QList<ScreenInfo> screens = Screens::all();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        snapshot.displays.append({screens[i].name, screens[i].nativeFrame});
        // The fake paints its picture of this display in that colour. The colours would repeat
        // from the fourth screen on; the layouts here have at most three.
        fake.displayColours.insert(screens[i].name, kDisplayColours[i % 3]);
    }
    return snapshot;
}

CaptureResult<QImage> imageIn(const QRectF& rect, bool withCursor = false)
{
    // Runs the coroutine to its end while the event loop keeps turning, so the tests can be
    // written as plain sequential code.
    return QCoro::waitFor(Capture::imageIn(rect, withCursor));
}

// --- Which screen, which pixels ------------------------------------------------------------

struct AreaCase {
    const char* name;
    // Screens separated by semicolons, the primary first: x, y, width and height in Qt points,
    // with the scale after an @ when it is not 1. "none" stands for no screen at all.
    const char* layout;
    QRectF rect;  // desktop coordinates
    int screen;   // the screen expected to deliver the pixels
    QRect source; // the root pixels expected to be asked for
};

// GoogleTest finds this by argument type and prints the name; without it a failure would show the
// bytes of the struct.
void PrintTo(const AreaCase& c, std::ostream* out)
{
    *out << c.name;
}

class CaptureArea : public testing::TestWithParam<AreaCase> {};

TEST_P(CaptureArea, TakesThePixelsFromTheScreenWithTheLargestOverlap)
{
    const AreaCase c = GetParam();
    // The layout comes first: the fake's displays are built from it, and the engine reads it again
    // during the capture.
    ScreenLayoutVariable layout(c.layout);
    FakeGrabber fake;
    fake.desktop = displaysOfCurrentLayout(fake);

    const CaptureResult<QImage> result = imageIn(c.rect);
    ASSERT_TRUE(result.ok());
    const QList<AreaGrab> requests = fake.areaRequests();
    // One grab even when the area reaches over two screens: the picture is not put together from
    // several.
    ASSERT_EQ(requests.size(), 1);
    const QRect display = Screens::all().at(c.screen).nativeFrame;
    EXPECT_EQ(str(requests[0].display), str(display));
    EXPECT_EQ(str(requests[0].source), str(c.source));
    EXPECT_FALSE(requests[0].withCursor);
    // The picture has one pixel for each root pixel asked for, so nothing is scaled on the way
    // back.
    EXPECT_EQ(result.value().size(), c.source.size());
    EXPECT_EQ(result.value().pixelColor(0, 0), kDisplayColours[c.screen]);
}

// Desktop y counts up from the primary's bottom. In the first case the area's top is at 500 + 100,
// so it starts 1080 - 600 = 480 rows down. In the first mixed case x 860 to 1960 covers 100 points
// of the 2x screen and 40 of the other; the corner (860, 40) doubles to (1720, 80). With the
// fractional scale the corner is (240, 929.6) points into the left screen, times 1.25 is (300,
// 1162), and added to its native corner (-1280, -200) gives (-980, 962).
INSTANTIATE_TEST_SUITE_P(Layouts, CaptureArea,
    testing::Values(
        // Side by side at 1x: 60 points on the left, 40 on the right.
        AreaCase {"LargerPartOnTheLeft", "0,0,960,1080;960,0,960,1080", QRectF(900, 500, 100, 100), 0,
            QRect(900, 480, 100, 100)},
        AreaCase {"LargerPartOnTheRight", "0,0,960,1080;960,0,960,1080", QRectF(940, 500, 100, 100), 1,
            QRect(940, 480, 100, 100)},
        // An exact tie keeps the screen listed first, also when it lies to the right.
        AreaCase {"TieGoesToTheFirstScreen", "0,0,960,1080;960,0,960,1080", QRectF(910, 500, 100, 100), 0,
            QRect(910, 480, 100, 100)},
        AreaCase {"TieGoesToTheFirstScreenOnTheRight", "960,0,960,1080;0,0,960,1080", QRectF(-50, 500, 100, 100), 0,
            QRect(910, 480, 100, 100)},
        // A 2x screen next to a 1x one: Qt keeps native corners, so the 1x screen starts at
        // 1920 points. The part on the 2x screen is larger: 2x pixels from there.
        AreaCase {"MixedScalesLargerPartOnTheScaleTwoScreen", "0,0,960,540@2;1920,0,1920,1080",
            QRectF(860, 400, 1100, 100), 0, QRect(1720, 80, 2200, 200)},
        AreaCase {"MixedScalesLargerPartOnTheStandardScreen", "0,0,960,540@2;1920,0,1920,1080",
            QRectF(900, 400, 1100, 100), 1, QRect(900, 40, 1100, 100)},
        // A screen left of and above the primary: the primary's corner is not the root's.
        AreaCase {"SecondaryLeftOfAndAboveThePrimary", "1280,200,1920,1080;0,0,1280,1024", QRectF(-1000, 500, 200, 100),
            1, QRect(280, 680, 200, 100)},
        AreaCase {"PrimaryRightOfAndBelowASecondary", "1280,200,1920,1080;0,0,1280,1024", QRectF(10, 10, 100, 50), 0,
            QRect(1290, 1220, 100, 50)},
        // A screen below the primary lies at negative desktop y.
        AreaCase {"SecondaryBelowThePrimary", "0,0,1920,1080;0,1080,1280,1024", QRectF(100, -600, 300, 200), 1,
            QRect(100, 1480, 300, 200)},
        // Negative Qt coordinates and a fractional scale: origin rounded, size truncated.
        AreaCase {"NegativeCoordinatesFractionalScale", "960,0,960,1080;-1280,-200,1280,1024@1.25",
            QRectF(-2000, 300, 100.6, 50.4), 1, QRect(-980, 962, 125, 63)},
        // 100.6 x 50.4 points at 2x: 201.2 x 100.8 pixels, truncated to 201 x 100.
        AreaCase {
            "FractionalSizeAtScaleTwo", "0,0,960,540@2", QRectF(10.3, 20.2, 100.6, 50.4), 0, QRect(21, 939, 201, 100)}),
    caseName<AreaCase>);

// Needs no expected value, since each of these cases ends in the same error.
struct NoDisplayCase {
    const char* name;
    const char* layout;
    QRectF rect;
};

void PrintTo(const NoDisplayCase& c, std::ostream* out)
{
    *out << c.name;
}

class CaptureNoDisplay : public testing::TestWithParam<NoDisplayCase> {};

TEST_P(CaptureNoDisplay, FailsBeforeAskingTheBackendAnything)
{
    const NoDisplayCase c = GetParam();
    ScreenLayoutVariable layout(c.layout);
    FakeGrabber fake;
    fake.desktop = displaysOfCurrentLayout(fake);

    const CaptureResult<QImage> result = imageIn(c.rect);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().captureError(), CaptureError::noDisplay);
    // Not even the window list was requested: the screen is chosen from the layout first, and
    // without one the capture stops there.
    EXPECT_EQ(fake.calls(), 0);
}

// The empty rectangle lies well inside the screen, so it is the missing area that counts and not
// the position.
INSTANTIATE_TEST_SUITE_P(Layouts, CaptureNoDisplay,
    testing::Values(NoDisplayCase {"NoScreenAtAll", "none", QRectF(0, 0, 100, 100)},
        NoDisplayCase {"FarAway", "0,0,1920,1080;1920,0,1280,1024", QRectF(5000, 5000, 10, 10)},
        // Touching an edge shares no area.
        NoDisplayCase {"OnlyTouchingTheRightEdge", "0,0,1920,1080", QRectF(1920, 0, 10, 10)},
        NoDisplayCase {"EmptyRectangle", "0,0,1920,1080", QRectF(100, 100, 0, 10)}),
    caseName<NoDisplayCase>);

// --- How failures come back ------------------------------------------------------------------

TEST(CaptureFailures, EachFailureComesBackAsItsOwnKind)
{
    ScreenLayoutVariable layout("0,0,960,1080;960,0,960,1080");
    // Lies on the left screen, which is the first in the layout and named TEST-1.
    const QRectF rect(100, 100, 50, 50);
    {
        SCOPED_TRACE("no window list: noPermission, and no grab");
        FakeGrabber fake;
        // A fake without a snapshot stands for a backend that could not list the windows. That
        // differs from the next case, where there is a snapshot but it holds no displays.
        fake.desktop.reset();
        const CaptureResult<QImage> result = imageIn(rect);
        EXPECT_EQ(result.error().captureError(), CaptureError::noPermission);
        EXPECT_EQ(fake.areaGrabs.load(), 0);
    }
    {
        SCOPED_TRACE("no display at all: noDisplay after the window list");
        FakeGrabber fake;
        const CaptureResult<QImage> result = imageIn(rect);
        EXPECT_EQ(result.error().captureError(), CaptureError::noDisplay);
        // Here the layout does offer a screen, so the failure can come only after the window list
        // was read, unlike in the cases above that make no call.
        EXPECT_EQ(fake.snapshots.load(), 1);
        EXPECT_EQ(fake.areaGrabs.load(), 0);
    }
    {
        SCOPED_TRACE("no display named like the screen: the first display");
        FakeGrabber fake;
        // Neither name matches a screen of the layout, so the engine cannot pair the chosen screen
        // with its display and falls back to the first.
        fake.desktop->displays
            = {{QStringLiteral("DP-7"), QRect(0, 0, 800, 600)}, {QStringLiteral("DP-8"), QRect(800, 0, 800, 600)}};
        const CaptureResult<QImage> result = imageIn(QRectF(1000, 100, 50, 50));
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(fake.areaRequests().size(), 1);
        EXPECT_EQ(str(fake.areaRequests()[0].display), str(QRect(0, 0, 800, 600)));
        // Relative to the chosen screen (the right one), applied to that display.
        EXPECT_EQ(str(fake.areaRequests()[0].source), str(QRect(40, 930, 50, 50)));
    }
    {
        SCOPED_TRACE("the grab fails: its own failure, unchanged");
        FakeGrabber fake;
        fake.desktop = displaysOfCurrentLayout(fake);
        fake.failingDisplays.insert(QStringLiteral("TEST-1"), QStringLiteral("BadMatch"));
        const CaptureResult<QImage> result = imageIn(rect);
        ASSERT_FALSE(result.ok());
        // An error carries either a kind of the engine's own or the backend's failure. Here it is
        // the latter, with its detail text untouched.
        EXPECT_FALSE(result.error().captureError().has_value());
        ASSERT_NE(result.error().grabError(), nullptr);
        EXPECT_EQ(result.error().grabError()->detail, QStringLiteral("BadMatch"));
    }
    {
        SCOPED_TRACE("less than one pixel: a failed grab, never an empty image");
        FakeGrabber fake;
        fake.desktop = displaysOfCurrentLayout(fake);
        // Half a point at scale 1 truncates to a width of 0 pixels. The engine turns that into a
        // failure itself, without asking the backend.
        const CaptureResult<QImage> result = imageIn(QRectF(100, 100, 0.5, 40));
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error().grabError(), nullptr);
        EXPECT_EQ(fake.areaGrabs.load(), 0);
    }
    {
        SCOPED_TRACE("the pointer is asked for when wanted");
        FakeGrabber fake;
        fake.desktop = displaysOfCurrentLayout(fake);
        ASSERT_TRUE(imageIn(rect, true).ok());
        ASSERT_EQ(fake.areaRequests().size(), 1);
        EXPECT_TRUE(fake.areaRequests()[0].withCursor);
    }
}

// --- Coordinates -----------------------------------------------------------------------------

TEST(CaptureCoordinates, AppKitRectFlipsAroundThePrimaryScreen)
{
    {
        ScreenLayoutVariable layout("0,0,1440,900");
        // The flip is y' = primary height - y - height, here 900 - 0 - 50 = 850. x and the size
        // stay as they are.
        EXPECT_EQ(str(Capture::appKitRect(QRectF(0, 0, 100, 50))), str(QRectF(0, 850, 100, 50)));
    }
    {
        // The primary's height counts, wherever the primary lies and whatever else there is.
        ScreenLayoutVariable layout("1280,200,1920,1080;0,0,1280,1024");
        // Capture coordinates start at the primary's top left corner. The left screen is 200
        // points above it, so its bottom edge comes to 1080 + 200 - 1024 = 256.
        EXPECT_EQ(str(Capture::appKitRect(QRectF(-1280, -200, 1280, 1024))), str(QRectF(-1280, 256, 1280, 1024)));
        const ScreenLayout screens = ScreenLayout::current();
        // The primary is always at (0, 0) in desktop coordinates, although it starts at (1280,
        // 200) in the layout.
        EXPECT_EQ(str(screens.desktopFrame(0)), str(QRectF(0, 0, 1920, 1080)));
        EXPECT_EQ(str(screens.desktopFrame(1)), str(QRectF(-1280, 256, 1280, 1024)));
        // Root pixels of the left screen come back in capture coordinates.
        EXPECT_EQ(str(screens.captureFromRootPixels(QRect(100, 50, 300, 200))), str(QRectF(-1180, -150, 300, 200)));
    }
    {
        ScreenLayoutVariable layout("none");
        // Without a primary its height counts as 0, so the result is 0 - 0 - 50 = -50 instead of a
        // failure.
        EXPECT_EQ(str(Capture::appKitRect(QRectF(0, 0, 100, 50))), str(QRectF(0, -50, 100, 50)));
    }
    {
        // Window frames in root pixels of a 2x screen are halved into points.
        ScreenLayoutVariable layout("0,0,960,540@2;1920,0,1920,1080");
        const ScreenLayout screens = ScreenLayout::current();
        // Halving keeps the fraction: 301 pixels are 150.5 points. The rectangle on the 1x screen
        // below is left as it is, so the scale is that of the screen the pixels lie on.
        EXPECT_EQ(str(screens.captureFromRootPixels(QRect(100, 50, 301, 200))), str(QRectF(50, 25, 150.5, 100)));
        EXPECT_EQ(str(screens.captureFromRootPixels(QRect(2000, 50, 300, 200))), str(QRectF(2000, 50, 300, 200)));
    }
}

TEST(CaptureCoordinates, PixelCountsTruncateWithoutFallingForBinaryRounding)
{
    EXPECT_EQ(ScreenLayout::pixelCount(100.6, 2), 201);
    EXPECT_EQ(ScreenLayout::pixelCount(50.4, 2), 100);
    // Plain truncation would give 28 here. The count has to tolerate such tiny errors and still
    // cut real fractions, as 201.2 to 201 above.
    EXPECT_EQ(ScreenLayout::pixelCount(0.29, 100), 29); // 28.999999999999996 in binary
    EXPECT_EQ(ScreenLayout::pixelCount(0.4, 2), 0);
    // A negative size counts as no pixels, so callers need to check for 0 alone.
    EXPECT_EQ(ScreenLayout::pixelCount(-5, 2), 0);
}

struct PointerCase {
    const char* name;
    const char* layout;
    QPoint pointer; // Qt global
    // Index into the layout of the screen that should be found.
    int screen;
};

void PrintTo(const PointerCase& c, std::ostream* out)
{
    *out << c.name;
}

class CaptureScreenUnderCursor : public testing::TestWithParam<PointerCase> {};

TEST_P(CaptureScreenUnderCursor, FindsTheFirstScreenHoldingThePointerElseThePrimary)
{
    const PointerCase c = GetParam();
    ScreenLayoutVariable layout(c.layout);
    std::optional<ScreenInfo> screen;
    QPoint seen;
    // Another test process on the desktop may move the pointer in between.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // No delay at first, then 25, 50, 75 and 100 ms, so a disturbance by another process has
        // time to pass.
        QTest::qWait(attempt * 25);
        ASSERT_TRUE(XTools::movePointer(c.pointer));
        screen = Capture::screenUnderCursor();
        // Read after the lookup. If the pointer is still where it was put, the screen found just
        // before is taken to belong to that position.
        seen = Screens::cursorPos();
        if (seen == c.pointer)
            break;
    }
    // When the pointer could not be kept in place, the test fails here with the position rather
    // than with a misleading screen name.
    ASSERT_EQ(seen, c.pointer);
    ASSERT_TRUE(screen.has_value());
    EXPECT_EQ(screen->name, Screens::all().at(c.screen).name);
}

// A screen 540 high holds the rows 0 to 539, so 539 is its last row and 540 already belongs to the
// next. (1500, 900) lies outside both 400 x 400 screens, which leaves the first one in the layout.
INSTANTIATE_TEST_SUITE_P(Layouts, CaptureScreenUnderCursor,
    testing::Values(
        // Two screens stacked: every pixel row belongs to exactly one of them.
        PointerCase {"LastRowOfTheUpperScreen", "0,0,960,540;0,540,960,540", QPoint(100, 539), 0},
        PointerCase {"FirstRowOfTheLowerScreen", "0,0,960,540;0,540,960,540", QPoint(100, 540), 1},
        PointerCase {"FirstColumnOfTheRightScreen", "0,0,960,540;960,0,960,540", QPoint(960, 5), 1},
        PointerCase {"OffEveryScreenGivesThePrimary", "960,0,400,400;0,0,400,400", QPoint(1500, 900), 0}),
    caseName<PointerCase>);

// --- What is left out --------------------------------------------------------------------------

TEST(CaptureExclusion, LeavesOutOwnOverlaysAndHiddenDesktopIconsButKeepsDialogs)
{
    ScreenLayoutVariable layout("0,0,1920,1080");
    // Our own windows are known by their native window ids.
    QWindow overlay, normal, below;
    // create() makes the native windows without showing them, which is enough to give them ids for
    // the list below.
    overlay.create();
    normal.create();
    below.create();
    QMessageBox dialog(QMessageBox::Information, QStringLiteral("Квобикс"), QStringLiteral("Диалог"));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.show();
    ASSERT_TRUE(XTools::waitUntil([&] { return dialog.isVisible() && dialog.internalWinId() != 0; }));
    // The dialog is found among our visible dialogs by its native id. That is what sets it apart
    // from the overlay, which is in the same layer.
    ASSERT_TRUE(Capture::dialogs().contains(quint32(dialog.internalWinId())));

    // The window list holds 32-bit ids, so the native ids are narrowed to compare with them.
    const auto id = [](const QWindow& w) { return quint32(w.winId()); };
    const quint32 foreignAbove = 0x7000001;
    const quint32 foreignDesktop = 0x7000002;
    const QRect where(0, 0, 200, 200);
    FakeGrabber fake;
    fake.desktop->displays = {{Screens::all().first().name, QRect(0, 0, 1920, 1080)}};
    // The foreign popup carries our program's name on purpose: a window is ours by its id, not by
    // its name, so this one must stay in the picture.
    fake.desktop->windows = {
        {id(overlay), where, WindowLayer::above, false, QStringLiteral("quobix"), QString()},
        {quint32(dialog.internalWinId()), where, WindowLayer::above, false, QStringLiteral("quobix"), QString()},
        {id(normal), where, WindowLayer::normal, false, QStringLiteral("quobix"), QString()},
        {id(below), where, WindowLayer::below, false, QStringLiteral("quobix"), QString()},
        {foreignAbove, where, WindowLayer::popup, false, QStringLiteral("quobix"), QString()},
        {foreignDesktop, QRect(0, 0, 1920, 1080), WindowLayer::desktop, true, QStringLiteral("Pcmanfm"), QString()},
    };

    for (const bool hideIcons : {false, true}) {
        SCOPED_TRACE(hideIcons ? "icons hidden" : "icons shown");
        PrefStore::shared().set(PrefKey::shotHideIcons, hideIcons);
        // The fake lives through both rounds and keeps counting, so the check is on the
        // difference.
        const int before = fake.areaGrabs;
        ASSERT_TRUE(imageIn(QRectF(0, 0, 100, 100)).ok());
        ASSERT_EQ(fake.areaGrabs, before + 1);
        QList<quint32> excluded = fake.areaRequests().last().excluded;
        // The order of the excluded ids is not part of the contract, so both lists are sorted
        // before comparing.
        std::sort(excluded.begin(), excluded.end());
        // Of our own windows the ones above and below the normal layer are left out; the normal
        // window and the dialog stay. The desktop window joins the list only when the icons are to
        // be hidden.
        QList<quint32> expected {id(overlay), id(below)};
        if (hideIcons)
            expected.append(foreignDesktop);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(excluded, expected);

        // The window list was asked for our windows, and for desktop windows only when needed.
        const SnapshotScope scope = fake.snapshotScopes().last();
        // Asking for more windows than the exclusion needs would pass the picture checks, so the
        // scope is checked separately.
        EXPECT_FALSE(scope.everyWindow);
        EXPECT_EQ(scope.desktopWindows, hideIcons);
        for (const QWindow* w : {&overlay, &normal, &below})
            EXPECT_TRUE(scope.ownIds.contains(id(*w)));
    }
    // Back to unset, so that later tests see the default again.
    PrefStore::shared().remove(PrefKey::shotHideIcons);
}

// --- Single windows ------------------------------------------------------------------------------

struct WindowCase {
    const char* name;
    const char* layout;
    QRectF frame; // capture coordinates
    QSize size;   // expected output
};

void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << c.name;
}

class CaptureWindowSize : public testing::TestWithParam<WindowCase> {};

TEST_P(CaptureWindowSize, IsTheFrameTimesTheScaleOfTheScreenWithTheLargestOverlap)
{
    const WindowCase c = GetParam();
    ScreenLayoutVariable layout(c.layout);
    FakeGrabber fake;
    // The fake hands out this picture for the window, already in the expected size.
    QImage window(c.size, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::red);
    fake.windowImage = window;
    ShareableWindow w;
    w.id = 0x4200001;
    w.frame = c.frame;

    const CaptureResult<QImage> result = QCoro::waitFor(Capture::imageOf(w, false));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().size(), c.size);
    // The window is grabbed by its id, and the screen area it covers is not read at all.
    EXPECT_EQ(fake.grabbedWindows, QList<quint32> {w.id});
    EXPECT_EQ(fake.areaGrabs.load(), 0);
}

// 100.6 x 50.4 points at 2x are 201.2 x 100.8 pixels, truncated to 201 x 100. The second window
// covers x 1900 to 2200, of which 280 points lie on the 1x screen and none on the other. Without a
// screen the scale is 2: 30.7 x 20.2 gives 61 x 40.
INSTANTIATE_TEST_SUITE_P(Layouts, CaptureWindowSize,
    testing::Values(
        WindowCase {"ScaleTwoScreen", "0,0,960,540@2;1920,0,1920,1080", QRectF(10, 10, 100.6, 50.4), QSize(201, 100)},
        WindowCase {
            "MostlyOnTheStandardScreen", "0,0,960,540@2;1920,0,1920,1080", QRectF(1900, 10, 300, 100), QSize(300, 100)},
        // Nothing overlaps: the first screen's scale still applies.
        WindowCase {"OverlappingNothing", "0,0,960,540@2;1920,0,1920,1080", QRectF(9000, 9000, 30, 20), QSize(60, 40)},
        WindowCase {"NoScreenAtAll", "none", QRectF(0, 0, 30.7, 20.2), QSize(61, 40)}),
    caseName<WindowCase>);

TEST(CaptureWindow, DrawsTheShadowInsideTheSameSizeWhenWanted)
{
    ScreenLayoutVariable layout("0,0,1920,1080");
    FakeGrabber fake;
    QImage window(QSize(300, 200), QImage::Format_ARGB32_Premultiplied);
    window.fill(QColor(200, 0, 0));
    fake.windowImage = window;
    ShareableWindow w;
    w.id = 0x4200002;
    w.frame = QRectF(100, 100, 300, 200);

    // true and false decide about the shadow themselves, nullopt leaves it to the preference.
    // After a failure the null image lets the size checks stop the test.
    const auto take = [&](std::optional<bool> shadow) {
        const CaptureResult<QImage> result = QCoro::waitFor(Capture::imageOf(w, shadow));
        EXPECT_TRUE(result.ok());
        return result.ok() ? result.value() : QImage();
    };
    // Both values, because an explicit argument must win over the preference whichever way that is
    // set.
    for (const bool preference : {false, true}) {
        SCOPED_TRACE(preference ? "\"win.shadow\" on" : "\"win.shadow\" off");
        PrefStore::shared().set(PrefKey::winShadow, preference);
        const QImage plain = take(false);
        const QImage shadowed = take(true);
        const QImage byPreference = take(std::nullopt);
        ASSERT_EQ(plain.size(), QSize(300, 200));
        ASSERT_EQ(shadowed.size(), QSize(300, 200));
        EXPECT_EQ(plain.pixelColor(0, 0), QColor(200, 0, 0));
        EXPECT_EQ(plain.pixelColor(299, 199), QColor(200, 0, 0));
        // With the shadow: the window still in the middle, a translucent black rim below it,
        // nothing in the very corner.
        EXPECT_EQ(shadowed.pixelColor(150, 100), QColor(200, 0, 0));
        // Seven rows above the bottom edge of the 200 rows. The picture keeps its size, so the
        // window is drawn smaller to leave room, and this row shows shadow instead of red.
        const QColor rim = shadowed.pixelColor(150, 193);
        EXPECT_GT(rim.alpha(), 0);
        EXPECT_LT(rim.alpha(), 255);
        EXPECT_EQ(rim.red(), 0);
        EXPECT_LT(shadowed.pixelColor(0, 0).alpha(), rim.alpha());
        // Whole pictures are compared: with the preference on, the default equals the shadowed
        // one, with it off the plain one.
        EXPECT_EQ(byPreference == shadowed, preference);
        EXPECT_EQ(byPreference == plain, !preference);
    }
    PrefStore::shared().remove(PrefKey::winShadow);

    // Without a picture the fake reports the window as gone, and that detail must reach the caller
    // unchanged.
    fake.windowImage.reset();
    const CaptureResult<QImage> failed = QCoro::waitFor(Capture::imageOf(w, false));
    ASSERT_NE(failed.error().grabError(), nullptr);
    EXPECT_EQ(failed.error().grabError()->detail, QStringLiteral("window gone"));
}

// --- Every screen at once ----------------------------------------------------------------------

TEST(LoupeShotCapture, DropsAFailingScreenUnlessStrict)
{
    ScreenLayoutVariable layout("0,0,960,540@2;1920,0,1920,1080");
    FakeGrabber fake;
    fake.desktop = displaysOfCurrentLayout(fake);
    // TEST-1 is the first screen of the layout, the one at scale 2.
    fake.failingDisplays.insert(QStringLiteral("TEST-1"), QStringLiteral("display went away"));

    // Not strict: the failing screen is dropped and the capture still succeeds with the remaining
    // one.
    const CaptureResult<QList<LoupeShot>> lenient = QCoro::waitFor(LoupeShot::capture(false));
    ASSERT_TRUE(lenient.ok());
    ASSERT_EQ(lenient.value().size(), 1);
    const LoupeShot& shot = lenient.value().first();
    // The primary is 540 points high and the second screen 1080 with the same top edge, so its
    // bottom lies at 540 - 1080 = -540.
    EXPECT_EQ(str(shot.frame), str(QRectF(1920, -540, 1920, 1080)));
    EXPECT_EQ(shot.scale, 1);
    EXPECT_EQ(shot.image.size(), QSize(1920, 1080));
    EXPECT_EQ(shot.image.pixelColor(0, 0), kDisplayColours[1]);

    // Strict: one failing screen fails the whole capture, with that screen's own error, even
    // though the other one works.
    const CaptureResult<QList<LoupeShot>> strict = QCoro::waitFor(LoupeShot::capture(true));
    ASSERT_FALSE(strict.ok());
    ASSERT_NE(strict.error().grabError(), nullptr);
    EXPECT_EQ(strict.error().grabError()->detail, QStringLiteral("display went away"));

    // With every screen working, strict or not, each screen has its shot at its own scale.
    fake.failingDisplays.clear();
    const CaptureResult<QList<LoupeShot>> all = QCoro::waitFor(LoupeShot::capture(true));
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all.value().size(), 2);
    // 960 x 540 points at scale 2: the image is in pixels, while the frame below stays in points.
    EXPECT_EQ(all.value()[0].image.size(), QSize(1920, 1080));
    EXPECT_EQ(all.value()[0].scale, 2);
    EXPECT_EQ(str(all.value()[0].frame), str(QRectF(0, 0, 960, 540)));

    // Takes the place of the first layout for the rest of the test. Having no screens is a success
    // with an empty list here, unlike the capture of an area, which reports noDisplay.
    ScreenLayoutVariable none("none");
    const CaptureResult<QList<LoupeShot>> empty = QCoro::waitFor(LoupeShot::capture(true));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().isEmpty());
}

TEST(LoupeShotCapture, TakesTheScreensConcurrentlyAndKeepsTheirOrder)
{
    ScreenLayoutVariable layout("0,0,640,480;640,0,640,480;1280,0,640,480");
    FakeGrabber fake;
    fake.desktop = displaysOfCurrentLayout(fake);
    // Every grab waits until all three have started (they can only all start when they run
    // at once), and the first screen's grab finishes last.
    std::atomic<int> started {0};
    // Atomic, like the counter, because the hook runs on several threads at once.
    std::atomic<bool> allAtOnce {true};
    fake.beforeGrab = [&](const AreaGrab& request) {
        ++started;
        // If the grabs ran one after another, the first would wait for ever. The deadline ends
        // that wait, and allAtOnce then records the failure.
        const QDeadlineTimer deadline(5000);
        while (started < 3 && !deadline.hasExpired())
            QThread::msleep(1);
        if (started < 3)
            allAtOnce = false;
        // The first screen finishes last. A list filled in the order of completion would have it
        // at the end, and the loop below would notice.
        if (request.display.x() == 0)
            QThread::msleep(150);
    };

    const CaptureResult<QList<LoupeShot>> result = QCoro::waitFor(LoupeShot::capture(true));
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(allAtOnce);
    ASSERT_EQ(result.value().size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Frame and colour both belong to screen i, so neither the list nor the pairing of picture
        // and screen got mixed up.
        EXPECT_EQ(str(result.value()[i].frame), str(QRectF(640 * i, 0, 640, 480)));
        EXPECT_EQ(result.value()[i].image.pixelColor(0, 0), kDisplayColours[i]);
    }
}

} // namespace
