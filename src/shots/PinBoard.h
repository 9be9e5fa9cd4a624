#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>

class PinWindow;

// Pictures pinned on screen as floating windows, any number at once. Each pin stays until its
// unpin button is clicked; the board owns the windows meanwhile. Main thread only.
class PinBoard : public QObject {
    Q_OBJECT
public:
    PinBoard() = default;
    ~PinBoard() override;

    // Pins `image` shown at `size` points (a shot's pixels divided by its scale), made smaller
    // to fit 60 % of the visible area of the screen under the pointer and centred there. The
    // preferences for round corners, shadow and border are read now. An image without area,
    // or no screen at all, pins nothing.
    virtual void pin(const QImage& image, const QSizeF& size);

    // The pins now shown, in the order they were pinned.
    QList<PinWindow*> windows() const { return m_windows; }

    // Hides `window` and forgets it; it is deleted once control returns to the event loop.
    void unpin(PinWindow* window);

private:
    QList<PinWindow*> m_windows;
};
