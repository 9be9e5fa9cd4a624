#pragma once

#include "capture/ShareableWindow.h"

#include <QList>
#include <QRect>
#include <QString>

// One display the pixels can come from.
struct ShareableDisplay {
    QString id;   // matches ScreenInfo::name of its screen
    QRect pixels; // X root pixels
};

// A snapshot of what can be captured: the on-screen windows, front-most first, and the
// displays.
struct ShareableContent {
    QList<ShareableWindow> windows;
    QList<ShareableDisplay> displays;
};
