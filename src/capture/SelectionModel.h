#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The rectangle a drag on one screen describes, in that screen's own coordinates: points,
// origin at its lower-left corner, y growing upwards. Shift makes it a square, Alt puts the
// start in its centre, Space drags the whole rectangle along. Pure arithmetic; any thread.
class SelectionModel {
public:
    // A selection narrower or lower than this is no selection.
    static constexpr double minimumSide = 4;

    explicit SelectionModel(QSizeF bounds);

    QSizeF bounds() const { return area; }
    bool isDragging() const { return dragging; }
    bool isMoving() const { return moving; }
    bool isSquare() const { return square; }
    bool isFromCenter() const { return fromCenter; }

    // The mouse went down at `point`: it is both the start and the current point.
    void press(QPointF point);
    // The pointer moved to `point` during the drag (or outside one, for the pointer alone):
    // it is held inside the bounds first. While Space is held the start moves with it.
    // Returns the point held inside the bounds.
    QPointF follow(QPointF point);
    void setModifiers(bool squareHeld, bool fromCenterHeld);
    void setMoving(bool spaceHeld) { moving = spaceHeld; }

    // The rectangle from the start and the current point; empty before the first press.
    QRectF selection() const;

    // Ends the drag. The selection, cut to the bounds (Space can carry it past them), or an
    // empty rectangle when what is left is narrower or lower than minimumSide. Nothing when
    // no drag was under way.
    std::optional<QRectF> release();

private:
    QSizeF area;
    std::optional<QPointF> start;
    std::optional<QPointF> current;
    bool dragging = false;
    bool moving = false;
    bool square = false;
    bool fromCenter = false;
};
