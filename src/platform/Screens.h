#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

// One screen as Qt lays it out: global logical coordinates, origin at the top-left corner of
// the root window's bounding box (the primary screen's top-left only when no screen lies left
// of or above it), y growing downwards.
struct ScreenInfo {
    QString name;     // also the name of its display (RandR monitor) on the capture side
    QRect frame;      // the whole screen
    QRect available;  // minus panels and docks
    double scale = 1; // device pixels per logical pixel
    // The same screen in X root pixels. Qt keeps a screen's top-left corner where the native
    // one is and divides only the size by the scale, so a point p of this screen lies at the
    // pixel nativeFrame.topLeft() + (p - frame.topLeft()) * scale.
    QRect nativeFrame;
};

// The screens of the desktop, primary first and then in Qt's order, and the pointer over them.
// Tests may describe a layout with the environment variable QUOBIX_TEST_SCREENS
// ("x,y,w,h[,ax,ay,aw,ah][@scale];…", first = primary; "none" for no screen at all), since the
// headless X server gives Qt a single screen. A malformed value is ignored. Main thread only.
namespace Screens {

QList<ScreenInfo> all();
std::optional<ScreenInfo> primary();
// The screen whose frame contains the pointer, else the primary screen; none without screens.
std::optional<ScreenInfo> underCursor();
QPoint cursorPos();

} // namespace Screens
