#pragma once

#include <QImage>

// A finished screenshot: the bitmap and its pixels per point.
struct Shot {
    QImage image;
    double scale = 1;
};
