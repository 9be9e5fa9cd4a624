/*
 * Keeps the on/off state and draws it. flip() sets the new state first, so accessibility tools and
 * the callback, which are told next, find the new value.
 */
#include "app/rows/PrefSwitch.h"

#include "app/look/Brand.h"
#include "app/look/LabelColor.h"

#include <QAccessible>
#include <QPainter>
#include <QPointer>

PrefSwitch::PrefSwitch(bool on, std::function<void(bool)> change, QWidget* parent)
    : HoverControl(parent)
    , m_on(on)
    , m_change(std::move(change))
{
    setAccessibleRole(QAccessible::CheckBox);
    setFixedSize(trackWidth, trackHeight);
    onClick = [this] { flip(); };
}

void PrefSwitch::flip()
{
    m_on = !m_on;
    update();
    QAccessible::State changed;
    // Marks which state changed, not its new value, so it is true for switching off as well.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    if (m_change) {
        const std::function<void(bool)> change = m_change;
        change(m_on);
    }
}

QRectF PrefSwitch::knobRect() const
{
    // At 36 × 21 the knob is 17 wide, at x = 17 when on and x = 2 when off.
    const double diameter = height() - 4.0;
    const double x = m_on ? width() - 2.0 - diameter : 2.0;
    return QRectF(x, 2, diameter, diameter);
}

void PrefSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = height() / 2.0;
    painter.setBrush(m_on ? Brand::coral() : LabelColor::tertiary(palette()));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect());
}
