#pragma once

#include "shots/markup/Tool.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

// One mark on a screenshot, a plain value. Every point is in image coordinates: pixels of the
// screenshot, origin at the bottom-left corner, y growing upwards.
struct Annotation {
    Tool tool = Tool::arrow;
    QPointF from; // drag start; top-left corner of a text; centre of a counter
    QPointF to;   // drag end: opposite corner, line end, arrow head; equals `from` for text and counters
    QColor color;
    QString text;          // a text mark's text, a counter's decimal number
    QList<QPointF> points; // a pen or marker stroke, in drawing order
    qreal weight = 1.0;    // line-weight multiplier
    int style = 0;         // arrow head: 0 filled, 1 open, 2 both ends; carried and ignored by other tools

    // The rectangle spanned by `from` and `to`: origin at the smaller coordinates, size the
    // absolute differences.
    QRectF rect() const;

    // Shifts `from`, `to` and every stroke point by `delta`.
    void move(QPointF delta);

    bool operator==(const Annotation&) const = default;
};

// The rectangle spanned by two points, whatever their order.
QRectF spannedRect(QPointF a, QPointF b);
