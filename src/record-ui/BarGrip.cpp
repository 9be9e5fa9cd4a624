#include "record-ui/BarGrip.h"

#include "platform/WindowMove.h"

#include <QMouseEvent>
#include <QPainter>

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
    if (event->button() == Qt::LeftButton)
        WindowMove::start(this, event);
}
