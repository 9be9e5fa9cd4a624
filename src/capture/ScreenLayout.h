#pragma once

#include "platform/Screens.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>

// The screens seen from the four coordinate spaces the capture engine meets, and every
// conversion between them:
// - desktop coordinates: points, origin at the lower-left corner of the primary screen (the
//   first screen), y growing upwards; screen frames and selected areas are given in them;
// - capture coordinates: points, origin at the primary screen's top-left corner, y growing
//   downwards; window frames are given in them;
// - Qt's global coordinates: points with y down, like capture coordinates but with the origin
//   at the root window's top-left, which differs when a screen lies left of or above the
//   primary;
// - X root pixels: each screen's pixels, `scale` per point, starting at its native corner.
// A plain value; any thread.
class ScreenLayout {
public:
    ScreenLayout() = default;
    explicit ScreenLayout(QList<ScreenInfo> screens);
    // The screens as they are now (Screens::all()). Main thread only.
    static ScreenLayout current();

    const QList<ScreenInfo>& screens() const { return list; }
    bool isEmpty() const { return list.isEmpty(); }
    // The primary screen's height in points; 0 without screens.
    double primaryHeight() const;

    // Capture coordinates to desktop coordinates: y = H − (y + height), H the primary
    // screen's height. The inverse is the same formula.
    QRectF desktopFromCapture(const QRectF& capture) const;
    QRectF captureFromDesktop(const QRectF& desktop) const;
    QRectF captureFromQt(const QRectF& qt) const;
    QPointF desktopFromQt(QPointF qt) const;
    // A screen's frame in desktop coordinates.
    QRectF desktopFrame(qsizetype index) const;

    // The first screen whose frame holds the pointer, which sits on the Qt global pixel
    // `pointer`: in desktop coordinates a point (x, y) is inside when minX ≤ x < maxX and
    // minY < y ≤ maxY, so each pixel row belongs to exactly one of two stacked screens.
    // -1 when no screen holds it.
    qsizetype screenAtPointer(QPoint pointer) const;
    // The screen with the largest overlap area with `desktop` (width × height of the
    // intersection); an equal overlap keeps the earlier screen, so the first screen wins when
    // nothing overlaps. -1 without screens.
    qsizetype largestOverlap(const QRectF& desktop) const;
    // Whether screen `index` and `desktop` share any area.
    bool overlaps(qsizetype index, const QRectF& desktop) const;

    // Where the pixels of `desktop` lie on screen `index`: the offset of their top-left
    // corner from the screen's top-left pixel (rounded to the nearest pixel) and their count
    // (points × scale, truncated towards zero).
    struct PixelArea {
        QPoint offset;
        QSize size;
    };
    PixelArea pixelArea(const QRectF& desktop, qsizetype index) const;
    // A rectangle of X root pixels in Qt's global coordinates and in capture coordinates,
    // through the screen that holds most of it (the primary when none does): each screen maps
    // its pixels from its own native corner, which is also its top-left corner in Qt's space.
    QRectF qtFromRootPixels(const QRect& pixels) const;
    QRectF captureFromRootPixels(const QRect& pixels) const;

    // points × scale as a whole number of pixels, truncated towards zero. A product a hair
    // below a whole number through binary rounding (0.29 × 100) still counts as that number.
    static int pixelCount(double points, double scale);

private:
    QPointF primaryOrigin() const;

    QList<ScreenInfo> list;
};
