#pragma once

#include "capture/CaptureError.h"
#include "capture/ShareableWindow.h"

#include <QImage>
#include <QSize>

#include <optional>

// One window capture, split where it changes threads like AreaJob.
struct WindowJob {
    quint32 window = 0;
    QSize size;       // output pixels: frame × scale, truncated
    double scale = 2; // of the screen with the largest overlap; 2 without screens
    bool withShadow = false;
};

namespace WindowCapture {

// The output size and whether the shadow is wanted (`shadow`, else "win.shadow"). Never asks
// the capture backend anything. Main thread only.
WindowJob prepare(const ShareableWindow& window, std::optional<bool> shadow);

// The window alone, fitted to the output size; a failure of the grab is passed on
// unchanged. Blocks; any thread.
CaptureResult<QImage> run(const WindowJob& job);

} // namespace WindowCapture
