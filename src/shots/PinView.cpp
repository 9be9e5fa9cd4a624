#include "shots/PinView.h"

#include "platform/WindowMove.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// 50 % grey at 70 % opacity.
const QColor kBorderColour(128, 128, 128, 179);
} // namespace

PinView::PinView(const QImage& image, Style style, QWidget* parent)
    : QWidget(parent)
    , m_picture(QPixmap::fromImage(image))
    , m_style(style)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::ArrowCursor);
}

void PinView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();

    // Cut without smoothing, as the window's own shape is cut, so no pixel inside the shape
    // is left unpainted at the corners.
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius(), radius());
    painter.setClipPath(shape);
    painter.setRenderHint(QPainter::Antialiasing);

    if (!m_picture.isNull()) {
        QSizeF fitted = QSizeF(m_picture.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), fitted);
        target.moveCenter(bounds.center());
        painter.drawPixmap(target, m_picture, QRectF(m_picture.rect()));
    }

    if (m_style.bordered) {
        painter.setClipping(false);
        QPen pen(kBorderColour);
        pen.setWidthF(1);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF inner = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(inner, radius(), radius());
    }
}

void PinView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (WindowMove::start(this, event))
        return;
    m_grab = event->globalPosition().toPoint() - window()->pos();
}

void PinView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_grab || !(event->buttons() & Qt::LeftButton))
        return;
    window()->move(event->globalPosition().toPoint() - *m_grab);
}

void PinView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_grab.reset();
}
