#include "app/controls/HoverControl.h"

#include <QAccessibleWidget>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPointer>

namespace {

class HoverControlAccessible final : public QAccessibleWidget {
public:
    explicit HoverControlAccessible(HoverControl* control)
        : QAccessibleWidget(control, control->accessibleRole())
    {
    }

    HoverControl* control() const { return static_cast<HoverControl*>(widget()); }

    QAccessible::Role role() const override { return control()->accessibleRole(); }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = false;
        if (const std::optional<bool> checked = control()->accessibleChecked()) {
            state.checkable = true;
            state.checked = *checked;
        }
        return state;
    }

    // Assistive tools cannot be told that a press failed, so a control without a click
    // offers no press.
    QStringList actionNames() const override
    {
        if (!control()->onClick || !control()->isEnabled())
            return {};
        return {pressAction()};
    }

    void doAction(const QString& name) override
    {
        if (name == pressAction() && control()->isEnabled())
            control()->performPress();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* hoverControlFactory(const QString&, QObject* object)
{
    if (auto* control = qobject_cast<HoverControl*>(object))
        return new HoverControlAccessible(control);
    return nullptr;
}

void makeTransparent(QObject* child)
{
    if (child->isWidgetType())
        static_cast<QWidget*>(child)->setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace

HoverControl::HoverControl(QWidget* parent)
    : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(hoverControlFactory);
        return true;
    }();
    (void)factoryInstalled;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

HoverControl::~HoverControl() = default;

void HoverControl::setPressed(bool pressed)
{
    m_pressed = pressed;
    update();
}

bool HoverControl::performPress()
{
    if (!onClick)
        return false;
    // A copy: the callback may replace itself or delete the control.
    const std::function<void()> click = onClick;
    click();
    return true;
}

void HoverControl::setHovered(bool hovered)
{
    m_hovered = hovered;
    update();
    const QPointer<HoverControl> self(this);
    hoverChanged();
    if (self && onHover) {
        const std::function<void(bool)> hover = onHover;
        hover(hovered);
    }
}

bool HoverControl::event(QEvent* event)
{
    // The whole control answers to the pointer, never a label or icon inside it. A child is
    // made see-through once it is fully built (when it is polished, before it shows).
    if (event->type() == QEvent::ChildPolished)
        makeTransparent(static_cast<QChildEvent*>(event)->child());
    return QWidget::event(event);
}

void HoverControl::enterEvent(QEnterEvent* event)
{
    event->accept();
    if (!isEnabled())
        return;
    setHovered(true);
}

void HoverControl::leaveEvent(QEvent* event)
{
    event->accept();
    if (!m_hovered && !m_pressed)
        return;
    const QPointer<HoverControl> self(this);
    if (m_hovered)
        setHovered(false);
    if (self)
        setPressed(false);
}

void HoverControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Taken here and never passed on: no window drag, no press in the widgets behind.
    event->accept();
    m_buttonDown = true;
    setPressed(true);
}

void HoverControl::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_buttonDown)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != m_pressed)
        setPressed(inside);
}

void HoverControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_buttonDown) {
        event->ignore();
        return;
    }
    event->accept();
    m_buttonDown = false;
    const bool inside = rect().contains(event->position().toPoint());
    const QPointer<HoverControl> self(this);
    setPressed(false);
    if (self && inside)
        performPress();
}

void HoverControl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange || isEnabled())
        return;
    // A control that is switched off while under the pointer or held lets go of both.
    m_buttonDown = false;
    const QPointer<HoverControl> self(this);
    if (m_hovered)
        setHovered(false);
    if (self && m_pressed)
        setPressed(false);
}
