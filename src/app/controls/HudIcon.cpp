/*
 * Paints a white symbol over a rounded fill whose colour follows the hover, active and solid
 * states. The constructor and later changes both go through set, which schedules a repaint;
 * paintEvent then asks background() for the fill and leaves the symbol to SymbolArt.
 */
#include "app/controls/HudIcon.h"

#include "app/look/Brand.h"
#include "app/look/SymbolArt.h"

#include <QPainter>

HudIcon::HudIcon(const QString& symbol, const QString& tip, bool solid, QWidget* parent)
    : HoverControl(parent)
    , m_solid(solid)
{
    setFixedSize(side, side);
    set(symbol, tip);
}

void HudIcon::set(const QString& symbol, const QString& tip)
{
    m_symbol = symbol;
    setToolTip(tip);
    setAccessibleName(tip);
    update();
}

QColor HudIcon::background() const
{
    // The order of the tests is the precedence: an active icon skips the hover fill, and a solid
    // one stays dark even when active.
    if (isHovered() && !m_active)
        return QColor::fromRgbF(1, 1, 1, 0.14f);
    if (m_solid)
        return QColor::fromRgbF(0, 0, 0, 0.6f);
    if (m_active)
        return Brand::coral();
    return Qt::transparent;
}

void HudIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isPressed() ? 0.7 : 1.0);
    const double radius = m_solid ? side / 2.0 : 9;
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    // Centres the symbol: (34 - 16) / 2 leaves 9 on each side.
    const QRectF box((width() - symbolSide) / 2.0, (height() - symbolSide) / 2.0, symbolSide, symbolSide);
    SymbolArt::draw(painter, m_symbol, box, QColor::fromRgbF(1, 1, 1, 0.95f), 1.1);
}
