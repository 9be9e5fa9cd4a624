// The key overlay's pill and the control bar of a whole-screen recording, both on the real
// desktop: the pill never covers the bar's clock and buttons.
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/ScreenLayout.h"
#include "record-ui/BarPanel.h"
#include "record-ui/RecordControls.h"
#include "recording/KeyOverlay.h"
#include "recording/KeyOverlayPill.h"

#include "support/QtPrinters.h"

#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

} // namespace

TEST(KeyPillPlacement, PillSitsAboveTheControlBarAndFollowsIt)
{
    PrefStore::shared().set(PrefKey::recKeys, 1);
    const ScreenInfo screen = ScreenLayout::current().screens().front();
    RecordControls controls;
    controls.show(screen, true);
    BarPanel* bar = controls.panel();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));

    KeyOverlay overlay;
    RecordTarget target;
    target.kind = RecordTarget::Kind::screen;
    target.screen = screen.name;
    ASSERT_TRUE(overlay.prepare(target));
    KeyOverlayPill* pill = overlay.pill();
    ASSERT_TRUE(pill);
    const QRect under = KeyOverlayPill::frameFor(screen.frame);
    ASSERT_TRUE(under.intersects(bar->geometry())) << "the bar's place is where the pill would go";
    EXPECT_FALSE(pill->geometry().intersects(bar->geometry()))
        << text(pill->geometry()) << " / " << text(bar->geometry());
    EXPECT_EQ(pill->geometry().bottom() + 1 + 8, bar->geometry().top());
    EXPECT_EQ(pill->geometry().center().x(), under.center().x());

    // The bar dragged to a corner: with the next key the pill is back at its own place.
    bar->move(screen.available.topLeft() + QPoint(10, 10));
    QTest::qWait(200);
    RawKeyPress enter;
    enter.keyCode = 36;
    overlay.handle(enter);
    EXPECT_EQ(overlay.typed(), QStringLiteral("↩"));
    EXPECT_EQ(pill->geometry(), under);

    // And dragged back under it: the pill goes up again.
    bar->move(under.left() + 20, under.top() + 10);
    QTest::qWait(200);
    overlay.handle(enter);
    EXPECT_FALSE(pill->geometry().intersects(bar->geometry()))
        << text(pill->geometry()) << " / " << text(bar->geometry());

    overlay.stop();
    controls.hide();
    PrefStore::shared().remove(PrefKey::recKeys);
}
