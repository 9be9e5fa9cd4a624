#pragma once

#include "capture/ScreenLayout.h"
#include "record-ui/FrameGeometry.h"
#include "record-ui/PanelSnaps.h"

#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

// The red frame just outside an area, in a window 10 pt larger than the area on every side
// that bypasses the window manager. The window is shaped to a ring (XShape), so its inside is
// truly empty and the pixels there belong to whatever lies below. Without a resize callback it
// draws only the 2-pt border and lets every click through (an empty input region). With one it
// shows eight handles and its edges and corners drag in a grab band from 10 pt outside the area
// to 6 pt inside it. With a compositor the ring covers the whole band, which looks empty but
// takes the pointer. Without one the window is shaped to its line and handles (anything else
// would hide what lies below), so the frame takes the pointer itself while it is over the band.
// Main thread only.
class FrameWindow : public QWidget {
    Q_OBJECT
public:
    // `onResize` gets each new area of a drag (desktop coordinates); none makes a fixed frame.
    FrameWindow(std::function<void(QRectF)> onResize, bool translucent);

    void setArea(const QRectF& area, const ScreenLayout& layout);
    QRectF area() const { return m_area; }
    bool isResizable() const { return bool(m_onResize); }

    std::optional<QRectF> limit;
    PanelSnaps snaps;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // A point of the widget as the frame's own y-up view sees it (origin at the lower-left of
    // the exact, unrounded window rectangle).
    QPointF viewPoint(QPointF widgetPos) const;
    void updateCursor(QPointF widgetPos);
    void applyShape();
    // Without a compositor: takes the pointer while it is over the grab band, lets it go when
    // it leaves (never during a drag).
    void watchBand();

    std::function<void(QRectF)> m_onResize;
    bool m_translucent;
    ScreenLayout m_layout;
    QRectF m_area;
    QRectF m_outerQt; // the area grown by the margin, in Qt global coordinates (may be fractional)

    FrameGeometry::Edges m_dragEdges;
    QPointF m_dragStart; // desktop coordinates
    QRectF m_startArea;
    QTimer* m_bandWatch = nullptr;
    bool m_holdsPointer = false;
};
