#include "record-ui/BarPanel.h"

#include "app/controls/DarkPanel.h"
#include "app/controls/Toast.h"
#include "platform/AllDesktops.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

BarPanel::BarPanel(const QString& name, bool translucent, Outline outline, Drag drag)
    : m_translucent(translucent)
    , m_outline(outline)
    , m_drag(drag)
{
    setObjectName(name);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    AllDesktops::place(this);
    // A notice shown while the bar is up stands above it, never over its buttons.
    Toast::keepClear(this);
}

void BarPanel::placeIn(const QRect& area, Qt::Edge edge, int gapPx)
{
    const QSize bar = size();
    // QRect's centre lies half a pixel short of the true middle.
    const int x = area.center().x() + 1 - bar.width() / 2;
    const int y = edge == Qt::BottomEdge ? area.top() + area.height() - gapPx - bar.height() : area.top() + gapPx;
    move(x, y);
}

void BarPanel::closeEvent(QCloseEvent* event)
{
    // The window system's close is spontaneous; the program's own close() is not.
    if (event->spontaneous())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void BarPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, m_translucent);
    // The outline lies wholly inside the window.
    const qreal inset = m_outline.widthPx / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    QColor fill = QColor::fromRgbF(0.13f, 0.13f, 0.13f);
    if (m_translucent)
        fill.setAlphaF(0.96f);
    p.fillPath(path, fill);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, float(m_outline.alpha)), m_outline.widthPx));
    p.drawPath(path);
}

void BarPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    DarkPanel::fitMask(this, radius, m_translucent);
}

void BarPanel::mousePressEvent(QMouseEvent* event)
{
    if (m_drag == Drag::byBackground && event->button() == Qt::LeftButton)
        m_grab = event->globalPosition().toPoint() - pos();
    else
        QWidget::mousePressEvent(event);
}

void BarPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drag == Drag::byBackground && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_grab);
    else
        QWidget::mouseMoveEvent(event);
}
