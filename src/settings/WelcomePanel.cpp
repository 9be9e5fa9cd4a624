#include "settings/WelcomePanel.h"

#include "app/look/Brand.h"
#include "platform/WindowMove.h"
#include "settings/WelcomeCloseButton.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

WelcomePanel::WelcomePanel(QWidget* parent)
    : QWidget(parent)
    , m_close(new WelcomeCloseButton(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WelcomePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_close->move(width() - WelcomeCloseButton::inset - WelcomeCloseButton::side, WelcomeCloseButton::inset);
    m_close->raise();
}

void WelcomePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // The glow: centred on the top edge near the left corner, an ellipse 930 × 1170 across
    // that fades from a fifth of coral to nothing, whatever the window's height.
    QColor inner = Brand::coral();
    inner.setAlphaF(0.22f);
    QColor outer = Brand::coral();
    outer.setAlphaF(0);
    const QPointF centre(0.12 * 560, 0);
    const double radiusX = (0.95 - 0.12) * 560;
    const double radiusY = (1.0 - 0.35) * 900;
    QRadialGradient glow(QPointF(0, 0), 1);
    glow.setColorAt(0, inner);
    glow.setColorAt(1, outer);
    painter.save();
    painter.translate(centre);
    painter.scale(radiusX, radiusY);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawRect(QRectF(-centre.x() / radiusX, 0, width() / radiusX, height() / radiusY));
    painter.restore();
    // The window manager draws no frame around it: a hairline keeps its edge on a light desktop.
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.18f);
    painter.setPen(edge);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void WelcomePanel::mousePressEvent(QMouseEvent* event)
{
    // A press on the background (no control took it) moves the window.
    if (event->button() == Qt::LeftButton && WindowMove::start(this, event)) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WelcomePanel::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && willClose)
        willClose();
}

bool WelcomePanel::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && becameActive)
        becameActive();
    return QWidget::event(event);
}
