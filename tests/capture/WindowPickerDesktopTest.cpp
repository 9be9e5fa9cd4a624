// The window picker on the headless desktop (openbox with a compositing manager): two
// overlapping windows of the test, a tiny one and a narrow one, driven with the real pointer
// and keyboard through xdotool.
#include "capture/Countdown.h"
#include "capture/PickerView.h"
#include "capture/WindowPicker.h"
#include "platform/Screens.h"
#include "platform/SystemSound.h"
#include "support/ManualClock.h"
#include "support/XTools.h"

#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <qcorotask.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace {

// Drives a WindowPicker with real pointer and key events over plain coloured windows, and checks
// which windows it offers, what it highlights and how it ends. The fixture lays out the windows,
// and its begin() starts the picker with callbacks that record picks and failures. The X server,
// the window manager and the picker all work asynchronously, so a test waits for one state, such
// as a hovered window, before it sends the next event. Each Solid fills itself with one colour, so
// a single screen pixel tells which window is on top.
class Solid final : public QWidget {
public:
    Solid(QColor colour, const QString& title, Qt::WindowFlags flags = Qt::Window)
        : QWidget(nullptr, flags)
        , m_colour(colour)
    {
        setWindowTitle(title);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// Ignores alpha and allows each channel to be off by 8, as the compared colours are read back from
// the composited screen.
bool close(QColor a, QColor b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// What a black layer of 32 % leaves of a colour: kBack (40, 90, 200) becomes about (27, 61, 136).
QColor dimmed(QColor c)
{
    return QColor::fromRgbF(c.redF() * 0.68f, c.greenF() * 0.68f, c.blueF() * 0.68f);
}

// Holds the test windows, the picker and the record of what it reported. SetUp() returns only when
// the windows are stacked as the tests assume, and TearDown() ends a picker that a failed test
// left open.
class PickerDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("QUOBIX_TEST_SCREENS");
        // Counts beeps instead of sounding them. The function captures this fixture, so TearDown()
        // has to take it out again before the fixture is destroyed.
        SystemSound::setBeepReplacement([this] { ++beeps; });
        back.setGeometry(200, 200, 500, 350);
        front.setGeometry(450, 350, 500, 350);
        tiny.setGeometry(1300, 200, 30, 30);
        narrow.setGeometry(1400, 200, 40, 100);
        for (QWidget* w : {static_cast<QWidget*>(&back), static_cast<QWidget*>(&tiny), static_cast<QWidget*>(&narrow),
                 static_cast<QWidget*>(&front)}) {
            w->show();
            ASSERT_TRUE(XTools::waitUntil([w] { return XTools::windowState(w->winId()).viewable; }));
        }
        // The window manager has its own say in stacking and focus, so the front window asks for
        // both, and the pixel check below waits until that has happened.
        front.raise();
        front.activateWindow();
        // The front window is drawn over the back one where they overlap.
        ASSERT_TRUE(XTools::waitUntil([&] { return close(XTools::screenPixel(overlap), kFront); }))
            << "the windows did not settle";
    }

    // Finishes the picker while the members its callbacks use still exist, then runs the pending
    // deferred deletions, so that no overlay is left on screen for the next test.
    void TearDown() override
    {
        picker.finish();
        SystemSound::setBeepReplacement({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The list of views fills only after begin() has loaded the windows, and a view may exist
    // before the server has mapped it. Both are waited for, since the pointer and keys only reach
    // a mapped overlay.
    bool shown()
    {
        return XTools::waitUntil([&] {
            return !picker.views().isEmpty() && picker.views().first()
                && XTools::windowState(picker.views().first()->winId()).viewable;
        });
    }
    PickerView* view() { return picker.views().isEmpty() ? nullptr : picker.views().first().data(); }
    // Gives 0 both when nothing is hovered and when there is no view, as no X window has the ID 0.
    // Waiting for 0 therefore says something about hovering only while the overlay is up.
    quint32 hoveredId()
    {
        PickerView* v = view();
        return v && v->hovered() ? v->hovered()->window.id : 0;
    }
    // Waits for the views to go, then requires that the picker is idle at that very moment.
    bool gone()
    {
        return XTools::waitUntil([&] { return picker.views().isEmpty(); }) && !picker.isBusy();
    }

    // Picks are collected in a list, so a callback that comes twice shows up as a second entry.
    void begin()
    {
        picker.begin(
            [this](const ShareableWindow& w) { picked.push_back(w.id); }, [this](CaptureError) { ++failures; });
    }

    const QColor kBack {40, 90, 200};
    const QColor kFront {230, 180, 40};
    Solid back {kBack, QStringLiteral("Окно сзади")};
    Solid front {kFront, QStringLiteral("Окно спереди")};
    // Frameless, so that the window manager adds no border or title bar and the window stays at 30
    // × 30.
    Solid tiny {Qt::darkGreen, QStringLiteral("Крошка"), Qt::Window | Qt::FramelessWindowHint};
    Solid narrow {Qt::darkRed, QStringLiteral("Узкое"), Qt::Window | Qt::FramelessWindowHint};
    // The back window covers x 200 to 699 and y 200 to 549, the front one x 450 to 949 and y 350
    // to 699. This point is in both, the next one only in the back window and the last one in
    // neither.
    const QPoint overlap {600, 480};
    const QPoint backOnly {300, 300};
    const QPoint empty {1600, 900};

    WindowPicker picker;
    std::vector<quint32> picked;
    int failures = 0;
    int beeps = 0;
};

TEST_F(PickerDesktop, OffersNeitherTinyWindowsNorOurOwnOverlays)
{
    ManualClock clock; // keeps the countdown's overlay up
    Countdown countdown;
    countdown.run(5, *Screens::primary(), std::nullopt, QStringLiteral("снимок через"), [] {});
    // The countdown's overlay has to be on screen first; a window not yet mapped could be absent
    // from the list for that reason alone.
    ASSERT_TRUE(XTools::waitUntil([&] { return XTools::windowState(countdown.overlay()->winId()).viewable; }));
    begin();
    ASSERT_TRUE(shown());

    // Asked while the picker's overlay is up, so that it too could turn up in the list. waitFor()
    // runs the event loop until the coroutine is done.
    const CaptureResult<QList<WindowPicker::Item>> items = QCoro::waitFor(WindowPicker::items());
    ASSERT_TRUE(items.ok());
    std::vector<quint32> ids;
    for (const WindowPicker::Item& item : items.value())
        ids.push_back(item.window.id);
    // The index in the list, or ids.size() if the window is not in it. Less than the size thus
    // means offered, and equal to the size means left out.
    const auto position
        = [&](const QWidget& w) { return std::find(ids.begin(), ids.end(), quint32(w.winId())) - ids.begin(); };
    ASSERT_LT(position(front), qsizetype(ids.size()));
    ASSERT_LT(position(back), qsizetype(ids.size()));
    EXPECT_LT(position(front), position(back)) << "front-most first";
    EXPECT_EQ(position(tiny), qsizetype(ids.size())) << "30 × 30 is too small";
    EXPECT_EQ(position(narrow), qsizetype(ids.size())) << "40 wide is too narrow";
    EXPECT_EQ(position(*countdown.overlay()), qsizetype(ids.size()));
    EXPECT_EQ(position(*view()), qsizetype(ids.size())) << "the picker's own overlay";
    // Found for certain, as the position check above has already asserted that the front window is
    // listed.
    const auto frontItem = std::find_if(items.value().begin(), items.value().end(),
        [&](const WindowPicker::Item& i) { return i.window.id == quint32(front.winId()); });
    EXPECT_TRUE(frontItem->label.endsWith(QStringLiteral(" — Окно спереди"))) << frontItem->label.toStdString();
    EXPECT_TRUE(frontItem->rect.contains(QRectF(front.geometry()))) << "the frame holds the client area";
}

TEST_F(PickerDesktop, TheFrontWindowIsHighlightedWhereTheyOverlapAndAClickPicksIt)
{
    // Starts over no window, so that the hovering below comes from the pointer moves and not from
    // where the pointer happened to be.
    ASSERT_TRUE(XTools::movePointer(empty));
    begin();
    ASSERT_TRUE(shown());
    // The window manager leaves an override-redirect window alone, so the overlay can cover the
    // whole screen without a frame.
    EXPECT_TRUE(XTools::windowState(view()->winId()).overrideRedirect);
    EXPECT_EQ(view()->geometry(), Screens::primary()->frame);

    ASSERT_TRUE(XTools::movePointer(backOnly));
    ASSERT_TRUE(XTools::waitUntil([&] { return hoveredId() == quint32(back.winId()); }));
    ASSERT_TRUE(XTools::movePointer(overlap));
    ASSERT_TRUE(XTools::waitUntil([&] { return hoveredId() == quint32(front.winId()); }));

    // The hovered window shows through untouched, the rest of the screen is dimmed, the
    // outline is coral.
    EXPECT_TRUE(XTools::waitUntil(
        [&] {
            return close(XTools::screenPixel(overlap + QPoint(100, 100)), kFront)
                && close(XTools::screenPixel(backOnly), dimmed(kBack));
        },
        3000))
        << "front " << XTools::screenPixel(overlap + QPoint(100, 100)).name().toStdString() << " back "
        << XTools::screenPixel(backOnly).name().toStdString();
    // bottom() of a QRect is the last row inside it, so one more is the first row below the frame,
    // where the outline runs. The wider tolerance allows for blending at its edge.
    const QRect frontFrame = view()->hovered()->rect.toRect();
    EXPECT_TRUE(
        close(XTools::screenPixel(QPoint(frontFrame.center().x(), frontFrame.bottom() + 1)), QColor(255, 107, 87), 20))
        << XTools::screenPixel(QPoint(frontFrame.center().x(), frontFrame.bottom() + 1)).name().toStdString();

    // Hovering alone must not pick anything.
    EXPECT_TRUE(picked.empty());
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(XTools::waitUntil([&] { return !picked.empty(); }));
    EXPECT_EQ(picked, std::vector<quint32> {quint32(front.winId())});
    EXPECT_TRUE(picker.views().isEmpty()) << "every overlay is gone before the caller hears of the pick";
    EXPECT_EQ(failures, 0);
}

TEST_F(PickerDesktop, EscapeClosesWithoutACallback)
{
    ASSERT_TRUE(XTools::movePointer(overlap));
    begin();
    ASSERT_TRUE(shown());
    // Kept now, because view() gives null once the picker has closed.
    const WId overlay = view()->winId();
    // A window has to be hovered first, so that Escape is pressed while there is something it
    // could wrongly pick.
    ASSERT_TRUE(XTools::waitUntil([&] { return hoveredId() != 0; }));
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(gone());
    EXPECT_TRUE(XTools::waitUntil([&] { return !XTools::windowState(overlay).viewable; }));
    // Gives a late callback time to arrive before the list is checked for being empty.
    QTest::qWait(200);
    EXPECT_TRUE(picked.empty());
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(beeps, 0);
}

TEST_F(PickerDesktop, AClickAwayFromEveryWindowCancelsEvenAfterPassingOverOne)
{
    ASSERT_TRUE(XTools::movePointer(backOnly));
    begin();
    ASSERT_TRUE(shown());
    // Makes the back window the one last left. Space would still pick it after the pointer has
    // moved on, but a click on empty ground must not.
    ASSERT_TRUE(XTools::waitUntil([&] { return hoveredId() == quint32(back.winId()); }));
    ASSERT_TRUE(XTools::movePointer(empty));
    ASSERT_TRUE(XTools::waitUntil([&] { return hoveredId() == 0; }));
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(gone());
    QTest::qWait(200);
    EXPECT_TRUE(picked.empty());
}

TEST_F(PickerDesktop, SpacePicksTheWindowLastLeftAndASecondBeginIsIgnored)
{
    ASSERT_TRUE(XTools::movePointer(backOnly));
    begin();
    begin(); // while loading
    ASSERT_TRUE(shown());
    // Holds guarded pointers to the views, so the comparison fails if the third begin() closes
    // them or puts others in their place.
    const QList<QPointer<PickerView>> first = picker.views();
    begin(); // while shown
    EXPECT_EQ(picker.views(), first);
    ASSERT_TRUE(XTools::waitUntil([&] { return hoveredId() == quint32(back.winId()); }));
    ASSERT_TRUE(XTools::movePointer(empty));
    ASSERT_TRUE(XTools::waitUntil([&] { return hoveredId() == 0; }));
    // Nothing is hovered now, so the key falls back to the window the pointer left last. One entry
    // in the list also shows that the extra begin() calls queued no second pick.
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    ASSERT_TRUE(XTools::waitUntil([&] { return !picked.empty(); }));
    EXPECT_EQ(picked, std::vector<quint32> {quint32(back.winId())}) << "one pick, the window last left";
    EXPECT_TRUE(gone());
}

TEST_F(PickerDesktop, ReturnPicksTheHoveredWindow)
{
    ASSERT_TRUE(XTools::movePointer(overlap));
    begin();
    ASSERT_TRUE(shown());
    ASSERT_TRUE(XTools::waitUntil([&] { return hoveredId() == quint32(front.winId()); }));
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(XTools::waitUntil([&] { return !picked.empty(); }));
    EXPECT_EQ(picked, std::vector<quint32> {quint32(front.winId())});
}

TEST_F(PickerDesktop, LosingTheKeyboardFocusClosesIt)
{
    ASSERT_TRUE(XTools::movePointer(overlap));
    begin();
    ASSERT_TRUE(shown());
    // The overlay must have the focus first, otherwise there would be nothing to lose.
    ASSERT_TRUE(XTools::waitUntil([&] { return QGuiApplication::focusWindow() == view()->windowHandle(); }))
        << "the overlay takes the keyboard";
    // Another program moves the input focus elsewhere.
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("windowfocus"), QString::number(back.winId())}));
    ASSERT_TRUE(gone());
    EXPECT_TRUE(picked.empty());
}

TEST_F(PickerDesktop, GivesUpWhenAnotherProgramHoldsTheKeyboard)
{
    // Another client holds the whole keyboard, as an open menu does: Esc could never reach
    // the picker, so it must not stay up.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    // The grab belongs to this separate connection, so the picker meets it as a foreign one.
    // Waiting for the reply makes sure that the keyboard is held before the picker starts.
    xcb_grab_keyboard_reply_t* grab = xcb_grab_keyboard_reply(
        other, xcb_grab_keyboard(other, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);
    std::free(grab);

    ASSERT_TRUE(XTools::movePointer(overlap));
    begin();
    // The overlay does come up at first. It then has to go by itself within three seconds, as no
    // key or click is sent.
    ASSERT_TRUE(XTools::waitUntil([&] { return !picker.views().isEmpty(); }));
    EXPECT_TRUE(XTools::waitUntil([&] { return picker.views().isEmpty() && !picker.isBusy(); }, 3000));
    EXPECT_TRUE(picked.empty());
    // Giving up counts as a cancel: neither callback is called.
    EXPECT_EQ(failures, 0);
    xcb_disconnect(other);
}

TEST_F(PickerDesktop, WaitsOutAGrabThatEndsSoon)
{
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    // Taking the reply, even without looking at it, means that the server has handled the grab
    // before begin() is called.
    std::free(xcb_grab_keyboard_reply(
        other, xcb_grab_keyboard(other, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));

    ASSERT_TRUE(XTools::movePointer(overlap));
    begin();
    ASSERT_TRUE(XTools::waitUntil([&] { return !picker.views().isEmpty(); }));
    // Keeps the keyboard held for a short while with the overlay already up, so the picker has to
    // keep trying instead of closing at the first refusal.
    QTest::qWait(100);
    // The server releases a client's grabs when its connection closes, so no separate ungrab is
    // needed.
    xcb_disconnect(other); // the menu closed
    ASSERT_TRUE(XTools::waitUntil([&] { return QGuiApplication::focusWindow() == view()->windowHandle(); }));
    ASSERT_TRUE(XTools::waitUntil([&] { return hoveredId() == quint32(front.winId()); }));
    // Picking by key and not by click shows that the keyboard really reaches the overlay after the
    // wait.
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(XTools::waitUntil([&] { return !picked.empty(); }));
    EXPECT_EQ(picked, std::vector<quint32> {quint32(front.winId())});
}

} // namespace
