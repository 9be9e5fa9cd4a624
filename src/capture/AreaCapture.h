#pragma once

#include "capture/CaptureError.h"
#include "capture/ScreenLayout.h"

#include <QFuture>
#include <QImage>
#include <QRectF>
#include <QSet>

// One area capture, split where it changes threads: what must be read on the main thread
// (screens, this process's windows and kept dialogs, preferences), then the window list and
// the grab, which block and may run on any thread.
struct AreaJob {
    ScreenLayout layout;
    qsizetype screen = -1; // the screen the pixels come from
    QRectF rect;           // desktop coordinates
    bool withCursor = false;
    QSet<quint32> ownIds;
    QSet<quint32> keptDialogs;
    bool hideIcons = false;
};

namespace AreaCapture {

// Chooses the screen with the largest overlap and reads what only the main thread may read.
// noDisplay without screens or when the chosen screen does not meet `rect`; never asks the
// capture backend anything. Main thread only.
CaptureResult<AreaJob> prepare(const QRectF& rect, bool withCursor);

// The window list (noPermission when it cannot be had), the display (noDisplay without one),
// then the pixels with this process's overlays and, when hidden, the desktop icons left
// out. A failure of the grab itself is passed on unchanged. Blocks; any thread.
CaptureResult<QImage> run(const AreaJob& job);

// run() of a prepared job as a task on the thread pool; a failed preparation comes back as
// an already finished future.
QFuture<CaptureResult<QImage>> start(const CaptureResult<AreaJob>& prepared);

} // namespace AreaCapture
