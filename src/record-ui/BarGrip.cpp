#include "record-ui/BarGrip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

BarGrip::BarGrip(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(22, 52);
    setToolTip(QStringLiteral("Перетащите, чтобы передвинуть панель"));
    setCursor(Qt::OpenHandCursor);
}

void BarGrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.06f));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.45f));
    const QPointF mid = QRectF(rect()).center();
    for (double dx : {-4.0, -0.5, 3.0})
        p.drawRoundedRect(QRectF(mid.x() + dx, mid.y() - 8, 1.2, 16), 0.6, 0.6);
}

void BarGrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QWindow* handle = window()->windowHandle();
    if (!handle)
        return;
    // WORKAROUND: Qt 6.4 on X11 may keep a wrong place for a window the window manager mapped
    // while the machine was busy (seen at 0,0 while the bar stood at the bottom of the screen),
    // and the move it starts tells the window manager the pointer through that place: the bar
    // would jump by its own distance from the corner, off the screen. The press itself says
    // where the window stands.
    const QPoint stands = event->globalPosition().toPoint() - mapTo(window(), event->position().toPoint());
    if (handle->position() != stands)
        handle->setPosition(stands);
    handle->startSystemMove();
}
