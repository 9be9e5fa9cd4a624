#pragma once

#include <QWidget>

// The window of a floating bar of the recording tools (the control bar, the lesson bar): a dark
// rounded bar with a thin light outline that floats above other windows on every desktop, is
// never given the keyboard focus and never activates the application when clicked. It stays
// up until its owner hides or deletes it: a close asked for by the window manager (a pager, a
// key of the desktop's, `wmctrl -c`) is refused, since the bar's buttons are the only way to
// the running work. Translucent with a compositor, opaque with cut corners without. Main
// thread only.
class BarPanel : public QWidget {
    Q_OBJECT
public:
    struct Outline {
        qreal widthPx = 1;
        qreal alpha = 0.12;
    };
    // How the bar is moved by hand: by a grip of its own (which asks the window manager), or by
    // dragging its background anywhere.
    enum class Drag { byGrip, byBackground };

    BarPanel(const QString& name, bool translucent, Outline outline, Drag drag);

    static constexpr double radius = 14;

    // Moves the bar, at its current size, to the horizontal middle of `area`, `gapPx` inside
    // its top edge (Qt::TopEdge) or its bottom edge (Qt::BottomEdge).
    void placeIn(const QRect& area, Qt::Edge edge, int gapPx);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_translucent;
    Outline m_outline;
    Drag m_drag;
    QPoint m_grab;
};
