#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

// The window of the recording panel: borderless, above other windows on every desktop, able to
// take the keyboard, dragged by its background. It paints nothing itself; its cards do. With a
// compositor the space around the cards is see-through, without one it is cut away by a mask.
class HudPanel : public QWidget {
    Q_OBJECT
public:
    explicit HudPanel(bool translucent);

    // After each step of a drag by the user (never after a move by the program).
    std::function<void()> onDragged;
    // Each time the window becomes the active one.
    std::function<void()> onActivated;
    // The window manager was asked to close the window (Alt+F4, a taskbar's close): the window
    // stays for the owner to close the way its Escape does; called after the event, never
    // within it.
    std::function<void()> onCloseAsked;

    // Lowered, the window gives up its place above other windows, so that a normal window can
    // cover it; the next activation is the owner's cue to lift it again.
    void setLowered(bool lowered);
    bool isLowered() const { return m_lowered; }

    // Cuts the window to its cards when it cannot be translucent; the cards call it whenever
    // they move or change size.
    void fitMask();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_translucent;
    bool m_lowered = false;
    bool m_dragging = false;
    QPoint m_grab; // the pointer's offset from the window's corner at the press
};

// One rounded dark card of the recording panel.
class HudCard : public QWidget {
    Q_OBJECT
public:
    explicit HudCard(bool translucent, QWidget* parent = nullptr);

    static constexpr double radius = 18;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The window's shape follows every change of a card's place or size.
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void reshapeWindow();

    bool m_translucent;
};
