#pragma once

#include <QPainterPath>
#include <QSize>

class QWidget;

// The dark rounded panel behind a transient notice (the toast, the links bar). With a
// compositor it is see-through at the corners and slightly translucent; without one the
// corners are cut off by a window mask and the panel is opaque, since nothing could blend it
// with what lies beneath. Main thread only.
namespace DarkPanel {

// The least opacity of a panel's background. Our compositors cannot blur what lies behind a
// window, so a fainter panel lets the text behind it read through its own.
inline constexpr qreal leastOpacity = 0.96;

QPainterPath shape(const QSize& size, qreal radius);
// Cuts the corners off `window` when it cannot be translucent; call after every resize.
void fitMask(QWidget* window, qreal radius, bool translucent);
// Fills `window` with the panel, at `opacity` (never below leastOpacity) when translucent.
void paint(QWidget* window, qreal radius, qreal opacity, bool translucent);

} // namespace DarkPanel
