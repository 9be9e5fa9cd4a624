#pragma once

#include "capture/CaptureError.h"
#include "capture/LoupeShot.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <qcorotask.h>

#include <optional>

class FrozenScreenWindow;

// Still pictures of every screen, shown over the screens while an area is selected on them,
// so that nothing moves under the selection; the selected area is then cut out of them.
// Main thread only.
class FreezeFrame : public QObject {
    Q_OBJECT
public:
    FreezeFrame() = default;
    ~FreezeFrame() override;

    // Hides earlier pictures, takes every screen (all or nothing) and covers each with a
    // window showing its picture, below the area selector's windows. On failure nothing is
    // shown and the capture's failure comes back; on success the pictures (as `shots`). A
    // hide() or show() before the capture ends wins: this capture then shows nothing.
    QCoro::Task<CaptureResult<QList<LoupeShot>>> show();

    // The frozen pictures, for the selector's loupe; empty while nothing is frozen.
    QList<LoupeShot> shots() const { return frames; }
    bool isFrozen() const { return !frames.isEmpty(); }

    // The pixels of `rect` (desktop coordinates) out of the picture with the largest overlap
    // (the first on a tie or when none overlaps), at its full density: the rectangle widened
    // outwards to whole pixels and cut to the picture. None when nothing is frozen or the
    // rectangle lies wholly outside that picture.
    std::optional<QImage> crop(const QRectF& rect) const;
    // The same, over any list of pictures.
    static std::optional<QImage> crop(const QList<LoupeShot>& frames, const QRectF& rect);

    // Removes the windows and forgets the pictures.
    void hide();

    // The windows showing the pictures, in screen order.
    QList<QWidget*> windows() const;

    // Shows `shots` as frozen screens at once (what show() does after its capture).
    void showShots(QList<LoupeShot> shots);

private:
    QList<LoupeShot> frames;
    QList<QPointer<FrozenScreenWindow>> shown;
    quint64 generation = 0;
};
