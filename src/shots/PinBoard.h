#pragma once

#include <QImage>
#include <QObject>
#include <QSizeF>

// Pictures pinned on screen as floating windows.
class PinBoard : public QObject {
    Q_OBJECT
public:
    PinBoard() = default;

    // Pins `image` shown at `size` points.
    virtual void pin(const QImage& image, const QSizeF& size)
    {
        (void)image;
        (void)size;
    }
};
