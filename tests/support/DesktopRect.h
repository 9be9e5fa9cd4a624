#pragma once

#include "capture/ScreenLayout.h"

#include <QRect>
#include <QRectF>

// The desktop rectangle (the recorder's coordinates) of Qt global pixels `r` on the headless
// desktop's screens.
inline QRectF desktopOf(QRect r)
{
    const ScreenLayout layout = ScreenLayout::current();
    return layout.desktopFromCapture(layout.captureFromQt(QRectF(r)));
}
