#include "library/StripScroller.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr int minimumKnob = 28;

} // namespace

StripScroller::StripScroller(QAbstractScrollArea* area)
    : QWidget(area)
    , m_area(area)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::ArrowCursor);
    hide();
    m_hide.setSingleShot(true);
    m_hide.setInterval(hideAfterMs);
    connect(&m_hide, &QTimer::timeout, this, [this] {
        if (m_grab || underMouse())
            m_hide.start();
        else
            hide();
    });
    QScrollBar* bar = area->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { reveal(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (knob().isEmpty())
            hide();
        update();
    });
}

QRect StripScroller::knob() const
{
    if (!m_area)
        return {};
    const QScrollBar* bar = m_area->horizontalScrollBar();
    const int range = bar->maximum() - bar->minimum();
    const int track = width() - 2 * inset;
    if (range <= 0 || track <= minimumKnob)
        return {};
    const double page = std::max(1, m_area->viewport()->width());
    const int length = std::clamp(int(std::lround(track * page / (range + page))), minimumKnob, track);
    const int left = inset + int(std::lround(double(track - length) * (bar->value() - bar->minimum()) / range));
    return {left, 2, length, thickness - 4};
}

void StripScroller::reveal()
{
    if (knob().isEmpty())
        return;
    show();
    raise();
    update();
    m_hide.start();
}

void StripScroller::paintEvent(QPaintEvent*)
{
    const QRect shown = knob();
    if (shown.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(shown), shown.height() / 2.0, shown.height() / 2.0);
    painter.fillPath(path, QColor(255, 255, 255, m_grab ? 170 : 120));
}

void StripScroller::mousePressEvent(QMouseEvent* event)
{
    const QRect shown = knob();
    if (event->button() != Qt::LeftButton || shown.isEmpty()) {
        event->ignore();
        return;
    }
    const int x = int(event->position().x());
    if (x < shown.left() || x > shown.right()) {
        dragTo(x - shown.width() / 2);
        m_grab = shown.width() / 2;
    } else {
        m_grab = x - shown.left();
    }
    update();
    event->accept();
}

void StripScroller::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_grab) {
        event->ignore();
        return;
    }
    dragTo(int(event->position().x()) - *m_grab);
    event->accept();
}

void StripScroller::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_grab) {
        event->ignore();
        return;
    }
    m_grab.reset();
    update();
    m_hide.start();
    event->accept();
}

void StripScroller::dragTo(int knobLeft)
{
    const QRect shown = knob();
    if (!m_area || shown.isEmpty())
        return;
    QScrollBar* bar = m_area->horizontalScrollBar();
    const int travel = width() - 2 * inset - shown.width();
    const int range = bar->maximum() - bar->minimum();
    if (travel <= 0)
        return;
    const double share = std::clamp(double(knobLeft - inset) / travel, 0.0, 1.0);
    bar->setValue(bar->minimum() + int(std::lround(share * range)));
}
