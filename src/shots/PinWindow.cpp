#include "shots/PinWindow.h"

#include "app/controls/HudIcon.h"
#include "platform/AllDesktops.h"
#include "platform/CompositorShadow.h"
#include "platform/Overlay.h"

#include <QPainterPath>
#include <QRegion>
#include <QTimer>

PinWindow::PinWindow(const QImage& image, const QRect& content, Style style)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_shadowed(style.shadowed)
{
    setObjectName(QStringLiteral("PinWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    if (Overlay::hasCompositor())
        setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(content);

    m_view = new PinView(image, PinView::Style {style.rounded, style.bordered}, this);
    m_view->setGeometry(rect());

    m_unpin = new HudIcon(QStringLiteral("xmark"), QStringLiteral("Открепить"), true, m_view);
    m_unpin->move(content.width() - buttonInset - HudIcon::side, buttonInset);
    m_unpin->onClick = [this] {
        if (onUnpin)
            onUnpin();
    };

    if (style.rounded) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_view->radius(), m_view->radius());
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }

    winId();
    AllDesktops::place(this);
    CompositorShadow::set(this, style.shadowed);
}

void PinWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window that takes no focus may be mapped under earlier pins; the newest goes on top
    // once the window manager has it.
    QTimer::singleShot(0, this, [this] { raise(); });
}
