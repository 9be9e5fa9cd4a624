#include "library/HistoryScroll.h"

#include "library/StripScroller.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

HistoryScroll::HistoryScroll(QWidget* parent)
    : QScrollArea(parent)
    , m_scroller(new StripScroller(this))
{
}

void HistoryScroll::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    m_scroller->setGeometry(0, height() - StripScroller::thickness - 2, width(), StripScroller::thickness);
}

void HistoryScroll::wheelEvent(QWheelEvent* event)
{
    // Without pixel deltas the device counts in notches of 120 eighths of a degree.
    const bool precise = !event->pixelDelta().isNull();
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
    if (std::abs(delta.y()) <= std::abs(delta.x()) || !widget()) {
        QScrollArea::wheelEvent(event);
        return;
    }
    const double moved = precise ? delta.y() : delta.y() * notchPoints;
    const int limit = std::max(0, widget()->width() - viewport()->width());
    QScrollBar* bar = horizontalScrollBar();
    // The bar's own range may lag behind a row that was just resized.
    if (bar->maximum() < limit)
        bar->setRange(0, limit);
    const int offset = std::clamp(int(std::lround(bar->value() - moved)), 0, limit);
    bar->setValue(offset);
    event->accept();
}
