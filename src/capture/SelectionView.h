#pragma once

#include "capture/LoupeShot.h"
#include "capture/SelectionModel.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/controls/HintPill.h"

// One screen of the area selector: it dims the screen, lets the user drag out a rectangle
// (Shift square, Alt from the centre, Space moves, arrows nudge the pointer by 1 pt or 10 with
// Shift, Return or Enter ends the drag), outlines it with its size "W × H", draws a crosshair
// through the pointer and a loupe of the screen pictures under it, and shows the selector's
// hint. Its own space is y-up, points, origin at its screen's lower-left corner; it reports
// the rectangle in that space through onFinish (an empty rectangle: nothing selected).
//
// With a compositing manager the view is translucent over the live screen; without one it
// paints `backdrop` (its screen's picture) under the dimming. Main thread only.
class SelectionView : public QWidget {
    Q_OBJECT
public:
    // `showsCross`: "cross.mode" as read by the caller. `composited`: whether the window is
    // translucent. `backdrop`: this screen's picture, painted when not composited.
    SelectionView(QSize screenSize, bool showsCross, bool composited, QImage backdrop = QImage());
    ~SelectionView() override;

    // Pictures of every screen for the loupe (empty: no loupe); this screen's lower-left
    // corner in desktop coordinates; where the loupe looks first (view coordinates).
    void setShots(QList<LoupeShot> shots) { m_shots = std::move(shots); }
    void setOrigin(QPointF origin) { m_origin = origin; }
    QPointF origin() const { return m_origin; }
    void setLoupePoint(std::optional<QPointF> point);
    std::function<void(QRectF)> onFinish;

    // Puts the crosshair through `point` (view coordinates).
    void moveCross(QPointF point);
    // Shows `text` as the hint pill when this view covers the centre of the screen under the
    // pointer (`referenceCenter`, desktop coordinates); removes any earlier pill.
    void showHint(const std::optional<QString>& text, std::optional<QPointF> referenceCenter);
    // Ends the view's interactive life: no more tracking, no hint, no crosshair.
    void shutdown();

    bool isFinished() const { return finished; }
    QRectF selection() const { return model.selection(); }
    std::optional<QPointF> loupePoint() const { return m_loupePoint; }
    const HintPill* hint() const { return hintView; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointF toView(QPointF local) const;
    QPointF toLocal(QPointF view) const;
    void markView(const QRectF& viewRect, double grow);
    void readFlags(bool shift, bool alt);
    void pointerTo(QPointF point);
    void nudge(double dx, double dy, bool shift);
    void endDrag();
    const LoupeShot* loupeShot() const;
    std::optional<QRectF> loupeBox() const;
    void moveLoupe(std::optional<QPointF> point);
    void drawSize(QPainter& painter, const QRectF& selection);
    void drawLoupe(QPainter& painter);
    void hideCross();

    SelectionModel model;
    bool showsCross;
    bool composited;
    QImage backdrop;
    QList<LoupeShot> m_shots;
    QPointF m_origin;
    std::optional<QPointF> m_loupePoint;
    std::optional<QPointF> cross;
    bool finished = false;
    QPointer<QWidget> crossLines[2];
    QPointer<HintPill> hintView;
};
