// Where the microphone menu pops up on screens that Qt maps each from its own corner: a bar on
// the real X server, the screens around it described through QUOBIX_TEST_SCREENS (the headless
// server gives Qt one screen).
#include "record-ui/MicPicker.h"
#include "support/ScreenLayoutVariable.h"
#include "support/XTools.h"

#include <QByteArray>
#include <QWidget>

#include <gtest/gtest.h>

// A menu 200 × 100 pt under a 200 × 32 field that stands 10 pt into its bar. The bar is placed on
// the X server in root pixels; the menu's place is in Qt's global coordinates, where a scale-2
// screen keeps its native corner and halves the distances from it.
TEST(MicPickerDesktop, TheMenuOpensAtThePickerOnEveryScreenItsScaleIncluded)
{
    struct Case {
        const char* name;
        const char* screens;
        QPoint barOnRoot;
        QPoint menu;
    };
    const Case cases[] = {
        {"one screen", "0,0,1920,1080", {300, 400}, {310, 446}},
        {"a scale-2 screen right of the primary", "0,0,960,1080;960,0,480,540@2", {1000, 200}, {990, 146}},
        {"a scale-2 screen left of the primary", "960,0,960,1080;0,0,480,540@2", {200, 300}, {110, 196}},
        // No room below on the scaled screen: above the field, on that screen.
        {"at the foot of a scale-2 screen", "0,0,960,1080;960,0,480,540@2", {1000, 960}, {990, 386}},
    };
    for (const Case& c : cases) {
        const ScreenLayoutVariable described(c.screens);
        QWidget bar;
        bar.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        bar.resize(220, 52);
        MicPicker picker(false, false, &bar);
        picker.setGeometry(10, 10, 200, MicPicker::fullHeight);
        bar.move(c.barOnRoot);
        bar.show();
        ASSERT_TRUE(XTools::waitUntil([&] {
            const XTools::WindowState state = XTools::windowState(bar.winId());
            return state.viewable && state.rootGeometry.topLeft() == c.barOnRoot;
        })) << c.name;
        EXPECT_EQ(picker.menuPlace(QSize(200, 100)), c.menu) << c.name;
    }
}
