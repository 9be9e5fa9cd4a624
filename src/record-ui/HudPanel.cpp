#include "record-ui/HudPanel.h"

#include "platform/AllDesktops.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWindow>

HudPanel::HudPanel(bool translucent)
    : m_translucent(translucent)
{
    setObjectName(QStringLiteral("recordHud"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    // The panel itself holds the focus while no size is typed, so its keys reach it.
    setFocusPolicy(Qt::StrongFocus);
    AllDesktops::place(this);
}

void HudPanel::setLowered(bool lowered)
{
    if (m_lowered == lowered)
        return;
    m_lowered = lowered;
    // Through the native window, so that the shown window keeps its place instead of being
    // recreated, as a change of the widget's flags would do.
    if (QWindow* handle = windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, !lowered);
    if (lowered)
        lower();
    else
        raise();
}

void HudPanel::fitMask()
{
    if (m_translucent) {
        clearMask();
        return;
    }
    QRegion region;
    for (HudCard* card : findChildren<HudCard*>(Qt::FindDirectChildrenOnly)) {
        QPainterPath path;
        path.addRoundedRect(QRectF(card->geometry()), HudCard::radius, HudCard::radius);
        region += QRegion(path.toFillPolygon().toPolygon());
    }
    setMask(region);
}

void HudPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_grab = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void HudPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint to = event->globalPosition().toPoint() - m_grab;
    if (to != frameGeometry().topLeft()) {
        move(to);
        if (onDragged)
            onDragged();
    }
    event->accept();
}

void HudPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void HudPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && onActivated)
        onActivated();
}

void HudPanel::closeEvent(QCloseEvent* event)
{
    // Only a close from outside; the owner deletes the window itself.
    if (!event->spontaneous() || !onCloseAsked) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    // Posted to the application: the owner deletes this window in the call.
    QMetaObject::invokeMethod(
        qApp,
        [self = QPointer<HudPanel>(this)] {
            if (self && self->onCloseAsked)
                self->onCloseAsked();
        },
        Qt::QueuedConnection);
}

HudCard::HudCard(bool translucent, QWidget* parent)
    : QWidget(parent)
    , m_translucent(translucent)
{
}

void HudCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, m_translucent);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    QColor fill(40, 40, 43);
    if (m_translucent)
        fill.setAlphaF(0.94f);
    p.fillPath(path, fill);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.14f), 0.5));
    p.drawPath(path);
}

void HudCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    reshapeWindow();
}

void HudCard::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    reshapeWindow();
}

void HudCard::reshapeWindow()
{
    if (auto* panel = qobject_cast<HudPanel*>(parentWidget()))
        panel->fitMask();
}
