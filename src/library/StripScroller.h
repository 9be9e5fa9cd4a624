#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QAbstractScrollArea;

// The overlay scroller along the bottom of a strip's row: a thin rounded knob drawn over the
// cards, shown while the row scrolls and gone a second after it stops (it stays while the
// pointer is on it or drags it). Dragging the knob moves the row; a press beside the knob
// brings the knob's middle there first. Main thread only.
class StripScroller : public QWidget {
    Q_OBJECT
public:
    // Follows `area`'s horizontal scroll bar; a child of `area`, placed by it.
    explicit StripScroller(QAbstractScrollArea* area);

    static constexpr int thickness = 11;
    static constexpr int hideAfterMs = 1000;

    // The knob, in this widget's coordinates; empty when the row does not scroll.
    QRect knob() const;
    // Shows the scroller for a while, when the row scrolls at all.
    void reveal();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static constexpr int inset = 4;
    void dragTo(int knobLeft);

    QPointer<QAbstractScrollArea> m_area;
    QTimer m_hide;
    // Where in the knob the pointer holds it, while it drags.
    std::optional<int> m_grab;
};
