#pragma once

#include "capture/CaptureError.h"

#include <QImage>
#include <QList>
#include <QRectF>

#include <qcorotask.h>

// The frozen picture of one screen.
struct LoupeShot {
    QRectF frame;     // the screen's frame, desktop coordinates (points)
    QImage image;     // the whole screen in pixels, top row first
    double scale = 1; // pixels per point, as read when the capture began

    // Every screen at once, one task on the thread pool per screen, in the screen list's
    // order whatever order they finish in. A screen that fails is left out, unless `strict`:
    // then the first failure ends the whole capture with that failure. With no screens the
    // list is empty. Call on the main thread.
    static QCoro::Task<CaptureResult<QList<LoupeShot>>> capture(bool strict);
};
