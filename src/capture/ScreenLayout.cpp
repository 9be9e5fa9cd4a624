/*
 * Converts points and rectangles between the coordinate spaces and finds the screen that a point
 * or an area belongs to. Conversions from Qt and root pixels go through capture coordinates; the
 * flip between those and desktop coordinates needs only the primary height. The first screen in
 * the list anchors all of it, so the list's order matters. The screen searches compare areas
 * through one overlap helper, and methods taking an index expect a valid one.
 */
#include "capture/ScreenLayout.h"

#include <cmath>
#include <utility>

namespace {

double overlapArea(const QRectF& a, const QRectF& b)
{
    // Screens that merely touch the area intersect in an empty rectangle and count as 0.
    const QRectF common = a.intersected(b);
    return common.isEmpty() ? 0 : common.width() * common.height();
}

} // namespace

ScreenLayout::ScreenLayout(QList<ScreenInfo> screens)
    : list(std::move(screens))
{
}

ScreenLayout ScreenLayout::current()
{
    return ScreenLayout(Screens::all());
}

double ScreenLayout::primaryHeight() const
{
    return list.isEmpty() ? 0 : list.first().frame.height();
}

QPointF ScreenLayout::primaryOrigin() const
{
    return list.isEmpty() ? QPointF() : QPointF(list.first().frame.topLeft());
}

// With a primary screen 900 high, a window at y 100 and 200 high gets y = 900 − 300 = 600, its
// lower edge. In the result top() is therefore the visually lower edge and bottom() the upper one;
// the methods below rely on that.
QRectF ScreenLayout::desktopFromCapture(const QRectF& capture) const
{
    return QRectF(capture.x(), primaryHeight() - (capture.y() + capture.height()), capture.width(), capture.height());
}

QRectF ScreenLayout::captureFromDesktop(const QRectF& desktop) const
{
    return desktopFromCapture(desktop);
}

QRectF ScreenLayout::captureFromQt(const QRectF& qt) const
{
    return qt.translated(-primaryOrigin());
}

QPointF ScreenLayout::desktopFromQt(QPointF qt) const
{
    const QPointF capture = qt - primaryOrigin();
    return QPointF(capture.x(), primaryHeight() - capture.y());
}

QRectF ScreenLayout::desktopFrame(qsizetype index) const
{
    return desktopFromCapture(captureFromQt(QRectF(list.at(index).frame)));
}

qsizetype ScreenLayout::screenAtPointer(QPoint pointer) const
{
    const QPointF p = desktopFromQt(QPointF(pointer));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QRectF f = desktopFrame(i);
        // The vertical test is open at the low end because flipping turns a screen's first pixel
        // row into its maxY. On a primary 900 high, row 0 becomes y 900 and is inside, while row
        // 900 becomes y 0 and falls to a screen below.
        if (p.x() >= f.left() && p.x() < f.right() && p.y() > f.top() && p.y() <= f.bottom())
            return i;
    }
    return -1;
}

qsizetype ScreenLayout::largestOverlap(const QRectF& desktop) const
{
    qsizetype best = -1;
    double bestArea = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const double area = overlapArea(desktopFrame(i), desktop);
        // The first screen is taken even with area 0; later ones must be strictly larger.
        if (best < 0 || area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

bool ScreenLayout::overlaps(qsizetype index, const QRectF& desktop) const
{
    return overlapArea(desktopFrame(index), desktop) > 0;
}

int ScreenLayout::pixelCount(double points, double scale)
{
    const double pixels = points * scale;
    // NaN, infinite, zero and negative products all give 0, which also keeps them from the cast to
    // int.
    if (!std::isfinite(pixels) || pixels <= 0)
        return 0;
    return int(std::floor(pixels + 1e-9));
}

ScreenLayout::PixelArea ScreenLayout::pixelArea(const QRectF& desktop, qsizetype index) const
{
    const QRectF screen = desktopFrame(index);
    const double scale = list.at(index).scale;
    // Relative to the screen's top-left corner, y down.
    const double x = desktop.left() - screen.left();
    // Both bottom() values are upper edges here, so the difference is the distance down from the
    // screen's top.
    const double y = screen.bottom() - desktop.bottom();
    return {QPoint(int(std::floor(x * scale + 0.5)), int(std::floor(y * scale + 0.5))),
        QSize(pixelCount(desktop.width(), scale), pixelCount(desktop.height(), scale))};
}

QRectF ScreenLayout::captureFromRootPixels(const QRect& pixels) const
{
    return captureFromQt(qtFromRootPixels(pixels));
}

QRectF ScreenLayout::qtFromRootPixels(const QRect& pixels) const
{
    if (list.isEmpty())
        return QRectF(pixels);
    qsizetype best = 0;
    double bestArea = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const double area = overlapArea(QRectF(list[i].nativeFrame), QRectF(pixels));
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    const ScreenInfo& screen = list[best];
    const double k = screen.scale;
    // The pixel offset becomes a QPointF before the division, since dividing a QPoint would round.
    // At scale 2, a pixel 201 right of the native corner lies 100.5 points right of the frame's
    // corner.
    const QPointF qt = QPointF(screen.frame.topLeft()) + QPointF(pixels.topLeft() - screen.nativeFrame.topLeft()) / k;
    return QRectF(qt, QSizeF(pixels.width() / k, pixels.height() / k));
}
