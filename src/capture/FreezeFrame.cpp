/*
 * Covers the screens with still pictures of themselves and cuts selected rectangles out of those
 * pictures. show() clears what was there, awaits the capture and hands its shots to showShots(),
 * which keeps them in `frames` for crop() and opens a window for each. The `generation` counter
 * links the two sides of the await: hide() and show() advance it, so a capture that was overtaken
 * finds a different number and opens nothing.
 */
#include "capture/FreezeFrame.h"

#include "capture/FrozenScreenWindow.h"
#include "capture/ScreenLayout.h"

#include <QPointer>

#include <cmath>

namespace {

double overlapArea(const QRectF& a, const QRectF& b)
{
    // Rectangles that merely touch have an empty intersection and count as 0.
    const QRectF common = a.intersected(b);
    return common.isEmpty() ? 0 : common.width() * common.height();
}

// The Qt global rectangle of a desktop frame.
QRect qtRectOf(const QRectF& desktopFrame, const ScreenLayout& layout)
{
    for (const ScreenInfo& screen : layout.screens()) {
        // The comparison is exact, so a screen that moved or changed size since the capture falls
        // through to the computed place below.
        const QRectF frame = layout.desktopFromCapture(layout.captureFromQt(QRectF(screen.frame)));
        if (frame == desktopFrame)
            return screen.frame;
    }
    // A screen that went away meanwhile: where its frame would lie.
    const QRectF capture = layout.captureFromDesktop(desktopFrame);
    const QPointF primary = layout.isEmpty() ? QPointF() : QPointF(layout.screens().first().frame.topLeft());
    return capture.translated(primary).toAlignedRect();
}

} // namespace

FreezeFrame::~FreezeFrame()
{
    // The windows are created without a parent, so they have to be deleted here.
    hide();
}

QCoro::Task<CaptureResult<QList<LoupeShot>>> FreezeFrame::show()
{
    hide();
    const quint64 mine = ++generation;
    // The object may be destroyed during the await; `self` then reads null and is tested before a
    // member is touched.
    QPointer<FreezeFrame> self(this);
    const CaptureResult<QList<LoupeShot>> result = co_await LoupeShot::capture(true);
    // A hide() or another show() meanwhile wins over this capture: nothing is shown for it.
    if (!self || generation != mine || !result.ok())
        co_return result;
    showShots(result.value());
    co_return result;
}

void FreezeFrame::showShots(QList<LoupeShot> shots)
{
    for (const auto& window : shown)
        delete window.data();
    shown.clear();
    frames = std::move(shots);
    const ScreenLayout layout = ScreenLayout::current();
    for (const LoupeShot& shot : frames) {
        auto* window = new FrozenScreenWindow(qtRectOf(shot.frame, layout), shot.image, shot.scale);
        window->show();
        window->raise();
        shown.append(window);
    }
}

std::optional<QImage> FreezeFrame::crop(const QRectF& rect) const
{
    return crop(frames, rect);
}

std::optional<QImage> FreezeFrame::crop(const QList<LoupeShot>& frames, const QRectF& rect)
{
    if (frames.isEmpty())
        return std::nullopt;
    qsizetype best = 0;
    double bestArea = overlapArea(frames.first().frame, rect);
    for (qsizetype i = 1; i < frames.size(); ++i) {
        const double area = overlapArea(frames[i].frame, rect);
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    const LoupeShot& frame = frames[best];
    const double k = frame.scale;
    // Desktop y grows upwards while image rows run down, so row 0 lies at the frame's bottom(),
    // its largest y. With a frame at 0,0 of 1440 × 900 and scale 2, the rectangle at 10.25,800 of
    // 100 × 50 gives left 20.5, right 220.5, top 100 and bottom 200.
    const double left = (rect.left() - frame.frame.left()) * k;
    const double top = (frame.frame.bottom() - rect.bottom()) * k;
    const double right = left + rect.width() * k;
    const double bottom = top + rect.height() * k;
    // Outwards to whole pixels; a hair past a whole number through rounding does not count.
    constexpr double slack = 1e-9;
    // QRect's corner points are inclusive, hence the -1: those numbers become columns 20 to 220
    // and rows 100 to 199.
    const QRect pixels(QPoint(int(std::floor(left + slack)), int(std::floor(top + slack))),
        QPoint(int(std::ceil(right - slack)) - 1, int(std::ceil(bottom - slack)) - 1));
    const QRect cut = pixels.intersected(frame.image.rect());
    if (cut.isEmpty())
        return std::nullopt;
    QImage image = frame.image.copy(cut);
    // copy() carries the picture's ratio over; with 1 the cut is measured in plain pixels.
    image.setDevicePixelRatio(1);
    return image;
}

void FreezeFrame::hide()
{
    ++generation;
    for (const auto& window : shown)
        delete window.data();
    shown.clear();
    frames.clear();
}

QList<QWidget*> FreezeFrame::windows() const
{
    QList<QWidget*> list;
    for (const auto& window : shown) {
        if (window)
            list.append(window.data());
    }
    return list;
}
