#include "settings/WelcomeCloseButton.h"

#include "app/look/SymbolArt.h"

#include <QPainter>

WelcomeCloseButton::WelcomeCloseButton(QWidget* parent)
    : HoverControl(parent)
{
    setObjectName(QStringLiteral("WelcomeClose"));
    setFixedSize(side, side);
    setToolTip(QStringLiteral("Закрыть"));
    setAccessibleName(QStringLiteral("Закрыть"));
    onClick = [this] { window()->close(); };
}

void WelcomeCloseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (isHovered()) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, isPressed() ? 0.14f : 0.08f));
        painter.drawEllipse(QRectF(rect()));
    }
    constexpr double symbol = 11;
    const QRectF box((width() - symbol) / 2.0, (height() - symbol) / 2.0, symbol, symbol);
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(0.6f);
    SymbolArt::draw(painter, QStringLiteral("xmark"), box, ink, 1.3);
}
