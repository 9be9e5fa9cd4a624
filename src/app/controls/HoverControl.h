#pragma once

#include <QAccessible>
#include <QWidget>

#include <functional>
#include <optional>

// The base of the application's own buttons, chips and tiles. It turns raw mouse events into
// a hover state, a pressed state and a click: the left button goes down inside the control
// and comes up inside it. Dragging out lifts the press and dragging back in presses again;
// a release outside does nothing.
//
// The control acts on the first click also in an inactive window, never takes keyboard
// focus, keeps its presses from the widgets behind it (a panel that can be dragged by its
// background does not move), shows the pointing hand, and answers for its whole area: child
// widgets (labels, icons) never take the pointer. For accessibility tools it is a button
// whose press runs onClick; without onClick it offers no press at all.
//
// Every change of the hover or pressed state repaints the control; subclasses read
// isHovered() and isPressed() in their paintEvent. Main thread only; the callbacks run
// synchronously inside the event handlers and may delete the control.
class HoverControl : public QWidget {
    Q_OBJECT
public:
    explicit HoverControl(QWidget* parent = nullptr);
    ~HoverControl() override;

    // Run when a click completes and for an accessibility press.
    std::function<void()> onClick;
    // Told the new hover state after every change, after hoverChanged().
    std::function<void(bool)> onHover;

    bool isHovered() const { return m_hovered; }
    // The button went down inside the control and the pointer is still inside.
    bool isPressed() const { return m_pressed; }
    // Subclasses that react to a press override this and call the base, which repaints.
    virtual void setPressed(bool pressed);

    // The accessibility press: runs onClick and reports true, or false when there is none.
    bool performPress();

    QAccessible::Role accessibleRole() const { return m_role; }
    // A check box reports its state to accessibility tools; other controls have none.
    virtual std::optional<bool> accessibleChecked() const { return std::nullopt; }

protected:
    // Called on every hover change, before onHover; the base does nothing.
    virtual void hoverChanged() {}
    void setAccessibleRole(QAccessible::Role role) { m_role = role; }

    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    bool m_hovered = false;
    bool m_pressed = false;
    bool m_buttonDown = false; // the left button went down on this control and is still held
    QAccessible::Role m_role = QAccessible::Button;
};
