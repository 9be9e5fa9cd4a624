#pragma once

#include <QScrollArea>

class StripScroller;

// The scroll area around a strip's single row of cards. An ordinary, mostly vertical wheel
// movement scrolls the row sideways, so a plain mouse wheel moves along it: a wheel notch by
// 12 points, a precise (touchpad) movement by exactly its pixels, clamped to the row. Movements
// that are mostly sideways, or equal both ways, get the standard handling. An overlay scroller
// along its bottom shows while the row scrolls and can be dragged.
class HistoryScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit HistoryScroll(QWidget* parent = nullptr);

    // The points one wheel notch moves the row.
    static constexpr int notchPoints = 12;

    StripScroller* scroller() const { return m_scroller; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    StripScroller* m_scroller = nullptr;
};
