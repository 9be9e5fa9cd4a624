/*
 * Checks the notice that Toast::show() puts on the desktop: its text and size, where it stands,
 * how long it lives, and that clicks pass through it. Placement tests describe made-up screens in
 * QUOBIX_TEST_SCREENS, which the fixture clears before each test and restores afterwards. A
 * ManualClock created before the toast holds its timer still, except in the one test that waits in
 * real time. A new toast replaces the current one, so a plain pointer from an earlier show must
 * not be used after the next. The pointer and pixel checks need a real X display.
 */
#include "app/controls/DarkPanel.h"
#include "app/controls/Toast.h"

#include "platform/Overlay.h"
#include "platform/Screens.h"
#include "support/ManualClock.h"
#include "support/XTools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

// Gives, for example, "960,0 960x1080". Comparing these strings makes a failed check print both
// rectangles in readable form.
std::string str(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

const QString kSaved = QStringLiteral("Снимок сохранён");

// Two screens side by side inside the headless 1920x1080 screen, each with its own panels: the
// right one has a dock on its left, so the centres of its frame and available area differ.
constexpr const char* kTwoScreens = "0,0,960,1080,0,0,960,1040;960,0,960,1080,1010,24,910,1000";
// These four must repeat the numbers in kTwoScreens, where each screen lists the x, y, width and
// height of its frame and then of its available area. On the right screen the frame is centred
// near x = 1440 and the available area near 1465, so centring on the wrong one is easy to tell.
const QRect kLeftFrame(0, 0, 960, 1080);
const QRect kLeftAvailable(0, 0, 960, 1040);
const QRect kRightFrame(960, 0, 960, 1080);
const QRect kRightAvailable(1010, 24, 910, 1000);

class ToastTest : public testing::Test {
protected:
    // The variable is read here, before the body clears it. The separate flag keeps "not set"
    // apart from "set but empty", so the destructor can restore either.
    ToastTest()
        : m_savedScreens(qgetenv("QUOBIX_TEST_SCREENS"))
        , m_screensWereSet(qEnvironmentVariableIsSet("QUOBIX_TEST_SCREENS"))
    {
        qunsetenv("QUOBIX_TEST_SCREENS");
    }

    ~ToastTest() override
    {
        // The current toast outlives the test that showed it, so it is closed here before the next
        // test starts.
        if (QWidget* toast = Toast::current())
            toast->close();
        if (m_screensWereSet)
            qputenv("QUOBIX_TEST_SCREENS", m_savedScreens);
        else
            qunsetenv("QUOBIX_TEST_SCREENS");
        // Closing leaves the delete to the event loop, which may not run before the next test, so
        // the deferred deletes are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Shows a toast with the pointer at `pointer`. Another test process on the same desktop
    // may move the pointer in between, so the toast is shown again until the pointer stayed.
    static QWidget* showWithPointerAt(QPoint pointer, const QString& text)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            // The waits grow with each attempt: 0, 25, 50, 75 and 100 ms.
            QTest::qWait(attempt * 25); // falls out of step with a test doing the same
            if (!XTools::movePointer(pointer))
                continue;
            Toast::show(text);
            // Read after show(): if the pointer is still where it was put, the toast was placed
            // for that spot. If not, the next attempt's show() replaces this toast.
            if (Screens::cursorPos() == pointer)
                return Toast::current();
        }
        // ADD_FAILURE() records the failure but does not leave the function, so callers must still
        // check for null before they use the result.
        ADD_FAILURE() << "the pointer would not stay at " << pointer.x() << "," << pointer.y();
        return nullptr;
    }

    // Asks the X server instead of Qt, because Qt can report a window as visible before the server
    // has mapped it. For the same reason the callers poll this and do not ask once.
    static bool onScreen(QWidget* toast)
    {
        const XTools::WindowState state = XTools::windowState(toast->winId());
        return state.viewable && state.rootGeometry == toast->geometry();
    }

private:
    QByteArray m_savedScreens;
    bool m_screensWereSet;
};

TEST_F(ToastTest, ShowsTheTextAsAWhiteLineInsetInTheDarkPanel)
{
    // With the clock under manual control the toast cannot time out while it is being measured.
    ManualClock clock;
    Toast::show(kSaved);
    QWidget* toast = Toast::current();
    ASSERT_NE(toast, nullptr);
    auto* label = toast->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);

    EXPECT_EQ(label->text().toStdString(), kSaved.toStdString());
    EXPECT_FALSE(label->wordWrap());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->font().pixelSize(), 14);
    EXPECT_EQ(label->font().weight(), QFont::Medium);
    EXPECT_EQ(label->palette().color(QPalette::WindowText).name().toStdString(), "#ffffff");

    const QFontMetricsF metrics(label->font());
    // The text width is rounded up and gets 2 * 18 = 36 px of inset: 107.3 gives 108 + 36 = 144.
    // The height gets 2 * 11 = 22 in the same way.
    EXPECT_EQ(toast->width(), std::ceil(metrics.horizontalAdvance(kSaved)) + 36);
    EXPECT_EQ(toast->height(), std::ceil(metrics.height()) + 22);
    EXPECT_EQ(str(label->geometry()), str(toast->rect().adjusted(18, 11, -18, -11)));
    EXPECT_LE(label->sizeHint().width(), label->width()) << "the label has room for all of its text";
    // A translucent window needs a compositor to blend it with what lies beneath, so the attribute
    // must match whether one is running.
    EXPECT_EQ(toast->testAttribute(Qt::WA_TranslucentBackground), Overlay::hasCompositor());
}

TEST_F(ToastTest, NewerToastReplacesTheOlderOneAndOutlivesItsTimer)
{
    ManualClock clock;
    Toast::show(QStringLiteral("Первый"));
    // QPointer turns null when the window is deleted, so the checks below can ask about a toast
    // that may already be gone.
    QPointer<QWidget> first = Toast::current();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());

    clock.advance(1000ms);
    Toast::show(QStringLiteral("Второй"));
    QPointer<QWidget> second = Toast::current();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(first.isNull() || !first->isVisible()) << "the older toast leaves at once";
    EXPECT_TRUE(second->isVisible());

    // The first toast's two seconds end now; it must leave the second alone. Deferred
    // deletes have not run, so the first window still exists when its timer fires.
    clock.advance(1000ms);
    EXPECT_EQ(Toast::current(), second.data());
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isVisible());

    // The second toast appeared at 1000 ms and is due to leave at 3000. This step brings the clock
    // to 2999 and the next one to 3000 exactly.
    clock.advance(999ms);
    EXPECT_TRUE(second && second->isVisible());
    clock.advance(1ms);
    EXPECT_EQ(Toast::current(), nullptr);
    // The deletes wait for the event loop, so they are polled for in real time and not checked at
    // once.
    EXPECT_TRUE(XTools::waitUntil([&] { return first.isNull() && second.isNull(); }, 2000))
        << "both windows are deleted once closed";
}

TEST_F(ToastTest, ToastLeavesOnItsOwnAfterTwoSeconds)
{
    QElapsedTimer elapsed;
    // Started before show(), so the measured time cannot come out shorter than the toast's own
    // wait.
    elapsed.start();
    Toast::show(kSaved);
    QPointer<QWidget> toast = Toast::current();
    ASSERT_TRUE(toast);
    // The limit is far above two seconds because a busy machine may run the timer late; only the
    // lower bound is strict.
    ASSERT_TRUE(XTools::waitUntil([&] { return toast.isNull(); }, 5000));
    EXPECT_GE(elapsed.elapsed(), 2000);
    EXPECT_EQ(Toast::current(), nullptr);
}

TEST_F(ToastTest, AppearsCentredNearTheBottomOfTheScreenUnderThePointer)
{
    ManualClock clock;
    qputenv("QUOBIX_TEST_SCREENS", kTwoScreens);
    struct Case {
        QPoint pointer;
        QRect frame;
        QRect available;
    };
    for (const Case& c :
        {Case {QPoint(1440, 500), kRightFrame, kRightAvailable}, Case {QPoint(300, 900), kLeftFrame, kLeftAvailable}}) {
        SCOPED_TRACE(testing::Message() << "pointer at " << c.pointer.x() << "," << c.pointer.y());
        QWidget* toast = showWithPointerAt(c.pointer, kSaved);
        ASSERT_NE(toast, nullptr);
        const QRect g = toast->geometry();
        // right() names the last column, so both gaps count whole free columns. A toast 145 px
        // wide in a 960-px frame leaves 815, split 407 and 408, which is why a difference of 1 is
        // allowed.
        const int leftGap = g.left() - c.frame.left();
        const int rightGap = c.frame.right() - g.right();
        EXPECT_GT(leftGap, 0);
        EXPECT_LE(std::abs(leftGap - rightGap), 1) << "centred on the screen's frame";
        // bottom() names the last row, so 1 is added to get the edge. On the right screen the area
        // ends at 24 + 1000 = 1024 and the toast at 964; on the left it is 1040 and 980.
        EXPECT_EQ(g.bottom() + 1, c.available.bottom() + 1 - 60) << "60 px above the available area's bottom";
        EXPECT_TRUE(XTools::waitUntil([&] { return onScreen(toast); })) << "mapped where Qt put it";
    }
}

TEST_F(ToastTest, StandsAboveEveryWindowItKeepsClearOfWhileTheyLive)
{
    ManualClock clock;
    qputenv("QUOBIX_TEST_SCREENS", kTwoScreens);
    const QPoint pointer(300, 900);
    // A bar where notices go, and another right above it: the notice clears both.
    auto low = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    // The available area's last row is 1039, so this bar covers rows 939 to 998, across the
    // toast's usual lower edge at 980.
    low->setGeometry(kLeftFrame.center().x() - 200, kLeftAvailable.bottom() - 100, 400, 60);
    auto high = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    // This bar covers rows 889 to 933, with 5 px between it and the lower one. A toast lifted just
    // over the first bar would land on this one, so a single step up is not enough.
    high->setGeometry(kLeftFrame.center().x() - 150, low->y() - 50, 300, 45);
    for (QWidget* bar : {low.get(), high.get()}) {
        bar->show();
        Toast::keepClear(bar);
    }
    QWidget* toast = showWithPointerAt(pointer, kSaved);
    ASSERT_NE(toast, nullptr);
    EXPECT_FALSE(toast->geometry().intersects(low->frameGeometry())) << str(toast->geometry());
    EXPECT_FALSE(toast->geometry().intersects(high->frameGeometry())) << str(toast->geometry());
    // Not overlapping could also mean standing below or beside the bars; this asks for a place
    // above the higher one.
    EXPECT_LT(toast->geometry().bottom(), high->frameGeometry().top());

    // Hidden or gone, they no longer move it.
    high->hide();
    low.reset();
    toast = showWithPointerAt(pointer, kSaved);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->geometry().bottom() + 1, kLeftAvailable.bottom() + 1 - 60);
}

TEST_F(ToastTest, WidthFollowsTheTextWithoutLimit)
{
    ManualClock clock;
    qputenv("QUOBIX_TEST_SCREENS", kTwoScreens);
    QWidget* shortToast = showWithPointerAt(QPoint(1440, 500), kSaved);
    ASSERT_NE(shortToast, nullptr);
    // Copied now because the next show() replaces this toast, and the pointer must not be used
    // after that.
    const int lineHeight = shortToast->height();

    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += kSaved + QLatin1Char(' ');
    QWidget* longToast = showWithPointerAt(QPoint(1440, 500), longText);
    ASSERT_NE(longToast, nullptr);
    const QRect g = longToast->geometry();
    EXPECT_GT(g.width(), kRightFrame.width()) << "a long line runs past the screen";
    EXPECT_EQ(g.height(), lineHeight) << "it is not wrapped";
    // Centring a line wider than the screen puts its start left of the frame; the toast is not
    // pushed back to keep the beginning visible.
    EXPECT_LT(g.left(), kRightFrame.left());
    EXPECT_LE(std::abs((g.left() - kRightFrame.left()) - (kRightFrame.right() - g.right())), 1) << "still centred";

    QWidget* emptyToast = showWithPointerAt(QPoint(1440, 500), QString());
    ASSERT_NE(emptyToast, nullptr);
    // With no text only the two 18-px insets remain, yet the height is still that of a full line.
    EXPECT_EQ(emptyToast->width(), 36);
    EXPECT_EQ(emptyToast->height(), lineHeight);
}

TEST_F(ToastTest, WithoutAnyScreenNothingIsShownAndTheOldToastGoes)
{
    ManualClock clock;
    Toast::show(kSaved);
    QPointer<QWidget> older = Toast::current();
    ASSERT_TRUE(older);

    qputenv("QUOBIX_TEST_SCREENS", "none");
    // Taken while the older toast's window still exists, so that window, closed but perhaps not
    // yet deleted, is not mistaken for a new one.
    const QWidgetList before = QApplication::topLevelWidgets();
    Toast::show(QStringLiteral("Некуда"));
    EXPECT_EQ(Toast::current(), nullptr);
    EXPECT_TRUE(older.isNull() || !older->isVisible());
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_TRUE(before.contains(widget)) << "no new window";
    // A toast that was created and then dropped could leave a second wait behind; the count would
    // show it even if no window did.
    EXPECT_EQ(clock.pending(), 1) << "only the old toast's wait, which dies with it";
    EXPECT_TRUE(XTools::waitUntil([&] { return older.isNull(); }, 2000));
    EXPECT_EQ(clock.pending(), 0);
}

// A plain white window that counts the mouse presses it receives.
class PressRecorder final : public QWidget {
public:
    PressRecorder() { setWindowFlags(Qt::Window | Qt::FramelessWindowHint); }
    int presses = 0;
    QPoint lastPress;

protected:
    // Filling the whole window gives the corner check a known colour of 255 beneath the toast.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        // Kept in screen coordinates, so it can be compared directly with the point that xdotool
        // clicks.
        lastPress = event->globalPosition().toPoint();
    }
};

// Works as an event filter, so it counts presses sent to the toast without changing the toast.
// Returning false lets each event carry on as usual.
class PressCounter final : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

// Each channel is checked separately, so a tinted colour of the same brightness fails. An invalid
// QColor reports 0 for its channels and would pass for black without the isValid() test.
bool near(const QColor& colour, int grey, int tolerance)
{
    return colour.isValid() && std::abs(colour.red() - grey) <= tolerance
        && std::abs(colour.green() - grey) <= tolerance && std::abs(colour.blue() - grey) <= tolerance;
}

TEST_F(ToastTest, IsOnScreenAboveOtherWindowsAndLetsClicksThrough)
{
    ManualClock clock;
    // A screen of its own in the upper right, away from where other tests put their toasts.
    qputenv("QUOBIX_TEST_SCREENS", "1200,100,600,400");
    // A trial toast shows where the real one will stand, so the white window can be in place
    // beneath it first. The position is checked again once the real toast is up.
    const QRect expected = [] {
        Toast::show(kSaved);
        const QRect g = Toast::current()->geometry();
        Toast::current()->close();
        return g;
    }();
    // Removes the trial window now, so that only the real toast is there when the pixels are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    PressRecorder beneath;
    // The window reaches 40 px past the toast on each side, so the toast's cut corners have white
    // behind them.
    beneath.setGeometry(expected.adjusted(-40, -40, 40, 40));
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
    // Being exposed does not mean being in place: a window manager may still move the window, so
    // its position is waited for as well.
    ASSERT_TRUE(XTools::waitUntil([&] { return beneath.geometry().contains(expected); }));

    Toast::show(kSaved);
    QWidget* toast = Toast::current();
    ASSERT_NE(toast, nullptr);
    ASSERT_EQ(str(toast->geometry()), str(expected));
    PressCounter toastPresses;
    toast->installEventFilter(&toastPresses);

    ASSERT_TRUE(XTools::waitUntil([&] { return onScreen(toast); }));
    const XTools::WindowState state = XTools::windowState(toast->winId());
    EXPECT_TRUE(state.overrideRedirect) << "not managed: no frame, no taskbar entry";

    // The panel is really drawn on top: dark grey, with at most a trace of the white window
    // beneath when a compositor runs (nothing blurs it, so it is nearly opaque); its corners
    // are cut away and show that white window.
    const qreal opacity = DarkPanel::leastOpacity;
    // Mixes the panel's grey of 25 with the white beneath. At an opacity of 0.9 this would be 25 *
    // 0.9 + 255 * 0.1 = 48.
    const int panelGrey = Overlay::hasCompositor() ? qRound(25 * opacity + 255 * (1 - opacity)) : 25;
    // Six pixels from the left edge is still within the 18-px inset, so no letter is sampled.
    const QPoint inPanel(expected.left() + 6, expected.center().y());
    // Being mapped does not mean being painted, so the pixel is polled until the panel's colour
    // appears.
    EXPECT_TRUE(XTools::waitUntil([&] { return near(XTools::screenPixel(inPanel), panelGrey, 8); }))
        << "pixel " << XTools::screenPixel(inPanel).name().toStdString() << ", expected grey " << panelGrey;
    const QPoint corner = expected.topLeft() + QPoint(1, 1);
    EXPECT_TRUE(near(XTools::screenPixel(corner), 255, 16))
        << "corner " << XTools::screenPixel(corner).name().toStdString();

    // xdotool moves the pointer and presses in two requests; another test process moving the
    // pointer in between sends the press elsewhere, so a press that arrives nowhere is retried.
    const QPoint target = expected.center();
    // The loop stops as soon as either window has a press, so a retry cannot add to a click that
    // has been counted, and the count of 1 below stays meaningful.
    for (int attempt = 0; attempt < 3 && beneath.presses == 0 && toastPresses.presses == 0; ++attempt) {
        ASSERT_TRUE(XTools::xdotool({QStringLiteral("mousemove"), QString::number(target.x()),
            QString::number(target.y()), QStringLiteral("click"), QStringLiteral("1")}));
        XTools::waitUntil([&] { return beneath.presses > 0 || toastPresses.presses > 0; }, 2000);
    }
    EXPECT_EQ(beneath.presses, 1) << "the click reaches the window beneath";
    EXPECT_EQ(beneath.lastPress.x(), target.x());
    EXPECT_EQ(beneath.lastPress.y(), target.y());
    EXPECT_EQ(toastPresses.presses, 0);

    // Checked after the click, which is when a window that accepts focus would have taken it.
    EXPECT_NE(XTools::inputFocus(), toast->winId()) << "the toast never takes the focus";
    EXPECT_FALSE(toast->isActiveWindow());
    EXPECT_EQ(Toast::current(), toast);
    EXPECT_TRUE(toast->isVisible()) << "a click does not dismiss it";
}

} // namespace
