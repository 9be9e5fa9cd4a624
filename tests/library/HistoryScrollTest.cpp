// A mostly vertical wheel movement moves the strip's row sideways; the overlay scroller shows
// while it moves and can be dragged.
#include "library/HistoryScroll.h"

#include "library/StripScroller.h"

#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

struct Strip {
    explicit Strip(int contentWidth)
    {
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setFrameShape(QFrame::NoFrame);
        scroll.resize(600, 200);
        auto* row = new QWidget;
        row->resize(contentWidth, 200);
        scroll.setWidget(row);
        // Laid out like a shown strip, without appearing.
        scroll.setAttribute(Qt::WA_DontShowOnScreen);
        scroll.show();
    }
    int offset() const { return scroll.horizontalScrollBar()->value(); }
    void setOffset(int x) { scroll.horizontalScrollBar()->setValue(x); }
    void wheel(QPoint angle, QPoint pixel = {})
    {
        QWheelEvent event(
            QPointF(10, 10), QPointF(10, 10), pixel, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scroll.viewport(), &event);
    }
    HistoryScroll scroll;
};

} // namespace

TEST(HistoryScroll, VerticalWheelScrollsSideways)
{
    struct Case {
        const char* name;
        int start;
        QPoint angle;
        QPoint pixel;
        int expected;
    } cases[] = {
        {"a notch down moves 12 towards the end", 100, {0, -120}, {}, 112},
        {"a notch up moves 12 towards the start", 100, {0, 120}, {}, 88},
        {"three notches at once", 100, {0, -360}, {}, 136},
        {"half a notch of a fine wheel", 100, {0, -60}, {}, 106},
        {"precise pixels as they come", 100, {0, -120}, {0, -7}, 107},
        {"precise pixels upwards", 100, {0, 40}, {0, 5}, 95},
        {"mostly vertical with a little sideways", 100, {30, -120}, {}, 112},
        {"clamped at the start", 5, {0, 120}, {}, 0},
        {"clamped at the end", 1395, {0, -120}, {}, 1400},
        {"equal deltas go to the standard handling", 100, {120, 120}, {}, 100},
        {"no movement at all", 100, {0, 0}, {}, 100},
    };
    for (const Case& c : cases) {
        Strip strip(2000);
        strip.setOffset(c.start);
        ASSERT_EQ(strip.offset(), c.start) << c.name;
        strip.wheel(c.angle, c.pixel);
        EXPECT_EQ(strip.offset(), c.expected) << c.name;
    }
}

TEST(HistoryScroll, NarrowRowStaysAtItsStart)
{
    Strip strip(300);
    strip.wheel({0, -120});
    EXPECT_EQ(strip.offset(), 0);
    strip.wheel({0, 120});
    EXPECT_EQ(strip.offset(), 0);
}

TEST(HistoryScroll, SidewaysMovementKeepsTheStandardHandling)
{
    Strip strip(2000);
    strip.setOffset(500);
    strip.wheel({-120, 0});
    EXPECT_NE(strip.offset(), 500) << "the scroll bar's own step";
}

TEST(HistoryScroll, OverlayScrollerShowsWhileScrollingAndDrags)
{
    Strip strip(2000);
    StripScroller* scroller = strip.scroll.scroller();
    ASSERT_NE(scroller, nullptr);
    EXPECT_FALSE(scroller->isVisible()) << "hidden until the row moves";
    EXPECT_EQ(scroller->geometry(), QRect(0, 200 - StripScroller::thickness - 2, 600, StripScroller::thickness));

    strip.wheel({0, -120});
    ASSERT_TRUE(scroller->isVisible());
    // The knob: as long as the visible share of the row, where the offset puts it.
    const QRect knob = scroller->knob();
    EXPECT_NEAR(knob.width(), (600 - 8) * 600 / 2000, 1);
    EXPECT_NEAR(knob.left(), 4 + (600 - 8 - knob.width()) * 12 / 1400, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !scroller->isVisible(); }, StripScroller::hideAfterMs + 1500));

    // Dragged by its knob to the far end, the row follows; it stays shown while held.
    strip.wheel({0, -120});
    const QPoint grip = scroller->knob().center();
    QTest::mousePress(scroller, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(scroller, grip + QPoint(300, 0));
    EXPECT_GT(strip.offset(), 1000);
    QTest::mouseMove(scroller, grip + QPoint(600, 0));
    EXPECT_EQ(strip.offset(), 1400);
    QTest::qWait(StripScroller::hideAfterMs + 300);
    EXPECT_TRUE(scroller->isVisible()) << "held";
    QTest::mouseRelease(scroller, Qt::LeftButton, Qt::NoModifier, grip + QPoint(600, 0));
    // A press beside the knob brings it there.
    QTest::mousePress(scroller, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    QTest::mouseRelease(scroller, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    EXPECT_EQ(strip.offset(), 0);

    // A row that fits has no scroller.
    Strip narrow(300);
    narrow.wheel({0, -120});
    narrow.setOffset(0);
    EXPECT_FALSE(narrow.scroll.scroller()->isVisible());
}
