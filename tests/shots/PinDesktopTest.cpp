#include "shots/PinBoard.h"

#include "app/controls/HudIcon.h"
#include "app/prefs/Prefs.h"
#include "shots/PinWindow.h"
#include "support/QtPrinters.h"
#include "support/XTools.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Two screens side by side inside the headless 1920x1080 screen; the right one has a dock on
// its left and a bar on top.
constexpr const char* kTwoScreens = "0,0,960,1080,0,0,960,1040;960,0,960,1080,1010,24,910,1000";

bool isRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

QString str(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class PinDesktopTest : public testing::Test {
protected:
    PinDesktopTest() { Prefs::registerDefaults(); }
    ~PinDesktopTest() override
    {
        qunsetenv("QUOBIX_TEST_SCREENS");
        XTools::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    PinWindow* pinRed(QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        board.pin(image, QSizeF(size));
        if (board.windows().isEmpty())
            return nullptr;
        PinWindow* window = board.windows().last();
        // Shown, and Qt's idea of where it is agrees with the X server's once the window
        // manager's configure events are in.
        XTools::waitUntil([window] {
            const XTools::WindowState state = XTools::windowState(window->winId());
            return state.viewable && state.rootGeometry == window->geometry();
        });
        return window;
    }

    PinBoard board;
};

TEST_F(PinDesktopTest, DragAnywhereMovesThePinAndUnpinTakesItOffTheScreen)
{
    ASSERT_TRUE(XTools::movePointer({100, 100}));
    PinWindow* window = pinRed({300, 200});
    ASSERT_NE(window, nullptr);
    QPointer<PinWindow> guard = window;
    const QRect before = window->contentGeometry();
    // The picture sits centred on the 1920x1080 screen and is really shown.
    EXPECT_EQ(before.center(), QRect(0, 0, 1920, 1080).center());
    ASSERT_TRUE(XTools::waitUntil([&] { return isRed(XTools::screenPixel(before.center())); }));

    // The pin is on every desktop.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_NET_WM_DESKTOP")});
    ASSERT_TRUE(xprop.waitForFinished(5000));
    EXPECT_TRUE(xprop.readAllStandardOutput().contains("4294967295"));
    // The compositor is asked for its shadow ("pin.shadow" is on by default).
    xprop.start(QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_COMPTON_SHADOW")});
    ASSERT_TRUE(xprop.waitForFinished(5000));
    EXPECT_TRUE(xprop.readAllStandardOutput().contains("= 1"));

    // Grab the picture away from the button and drag it 150 right and 120 down.
    const QPoint grab = before.topLeft() + QPoint(40, 150);
    const QPoint delta(150, 120);
    ASSERT_TRUE(XTools::movePointer(grab));
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    // The window manager takes the move over once it has the press; motion before that is
    // lost, as it would be for a hand that moves within a few milliseconds of pressing.
    XTools::waitUntil([] { return false; }, 400);
    for (int step = 1; step <= 10; ++step) {
        const QPoint at = grab + delta * step / 10;
        XTools::xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        XTools::waitUntil([] { return false; }, 20);
    }
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    const QRect expected = before.translated(delta);
    EXPECT_TRUE(XTools::waitUntil([&] { return window->contentGeometry() == expected; }, 10000))
        << str(window->contentGeometry()).toStdString() << " instead of " << str(expected).toStdString();
    EXPECT_TRUE(XTools::waitUntil([&] { return isRed(XTools::screenPixel(expected.center())); }));
    EXPECT_EQ(board.windows().size(), 1);
    // Clicking the picture gave our application no focus.
    EXPECT_EQ(QApplication::activeWindow(), nullptr);

    // The unpin button, 6 points in from the top-right corner, takes the picture away.
    const QRect moved = window->contentGeometry();
    const QPoint button = moved.topRight() + QPoint(-6 - HudIcon::side / 2, 6 + HudIcon::side / 2);
    ASSERT_TRUE(XTools::movePointer(button));
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(XTools::waitUntil([&] { return board.windows().isEmpty(); }));
    EXPECT_TRUE(XTools::waitUntil([&] { return guard.isNull(); }));
    EXPECT_TRUE(XTools::waitUntil([&] { return !isRed(XTools::screenPixel(moved.center())); }));
}

TEST_F(PinDesktopTest, PinShowsAboveAnOrdinaryWindow)
{
    QWidget ordinary;
    ordinary.setAutoFillBackground(true);
    QPalette palette = ordinary.palette();
    palette.setColor(QPalette::Window, Qt::green);
    ordinary.setPalette(palette);
    ordinary.setGeometry(200, 150, 1500, 800);
    ordinary.show();
    ASSERT_TRUE(XTools::waitUntil([&] { return XTools::screenPixel(QPoint(960, 540)).green() > 200; }));

    ASSERT_TRUE(XTools::movePointer({960, 540}));
    PinWindow* window = pinRed({300, 200});
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(XTools::waitUntil([&] { return isRed(XTools::screenPixel(window->contentGeometry().center())); }));
    // Clicking the ordinary window brings it forward, still under the pin.
    ASSERT_TRUE(XTools::movePointer({300, 300}));
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    XTools::waitUntil([] { return false; }, 400);
    EXPECT_TRUE(isRed(XTools::screenPixel(window->contentGeometry().center())));
}

TEST_F(PinDesktopTest, PinIsCentredOnTheScreenUnderThePointer)
{
    qputenv("QUOBIX_TEST_SCREENS", kTwoScreens);
    ASSERT_TRUE(XTools::movePointer({1500, 600}));
    PinWindow* right = pinRed({200, 100});
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(XTools::windowState(right->winId()).rootGeometry, QRect(1365, 474, 200, 100));

    ASSERT_TRUE(XTools::movePointer({300, 300}));
    PinWindow* left = pinRed({200, 100});
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(XTools::windowState(left->winId()).rootGeometry, QRect(380, 470, 200, 100));
    EXPECT_EQ(board.windows().size(), 2);
}

} // namespace
