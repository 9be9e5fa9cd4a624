#pragma once

#include <QImage>
#include <QSize>

// Fitting a captured window into the output size of a window shot. X11 windows carry no
// shadow of their own, so the wanted shadow is drawn here, inside the same output size: the
// window is scaled down just enough to leave room for a soft shadow around it. Any thread.
namespace WindowShadow {

// `window` in an image of exactly `size` pixels (premultiplied ARGB). Without a shadow the
// window stays unscaled when it differs from `size` by at most a pixel each way (cropped or
// padded with transparency at the right and bottom), and is scaled to `size` otherwise.
// With a shadow, `scale` (pixels per point) sets the shadow's extent.
QImage fit(const QImage& window, QSize size, double scale, bool withShadow);

} // namespace WindowShadow
