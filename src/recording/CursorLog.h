#pragma once

#include <QPointF>
#include <QVector>

// Pointer positions and clicks of one recording, in recording time and relative to the
// recorded region.
struct CursorLog {
    struct Sample {
        double seconds = 0;
        QPointF position;
    };
    QVector<Sample> samples;
    QVector<Sample> clicks;
};
