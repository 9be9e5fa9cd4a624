#pragma once

#include <QImage>

// A photo overlay of a built cut: visible during [at, at + length) of the timeline.
struct CutPhoto {
    QImage image;
    double at = 0;
    double length = 0;
};
