#pragma once

#include <QList>
#include <QRectF>

// The rectangles a recording frame snaps to inside one window.
struct PanelSnaps {
    QList<QRectF> rects;
};
