/*
 * Splits a capture into a part that reads the screen layout and preferences and a part that grabs
 * and fits. The WindowJob between them carries plain values, so run() consults neither source
 * again.
 */
#include "capture/WindowCapture.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/ScreenLayout.h"
#include "capture/WindowShadow.h"
#include "platform/ScreenGrabber.h"

namespace WindowCapture {

WindowJob prepare(const ShareableWindow& window, std::optional<bool> shadow)
{
    const ScreenLayout layout = ScreenLayout::current();
    WindowJob job;
    job.window = window.id;
    const qsizetype screen = layout.largestOverlap(layout.desktopFromCapture(window.frame));
    job.scale = screen < 0 ? 2.0 : layout.screens().at(screen).scale;
    job.size = QSize(ScreenLayout::pixelCount(window.frame.width(), job.scale),
        ScreenLayout::pixelCount(window.frame.height(), job.scale));
    job.withShadow = shadow ? *shadow : PrefStore::shared().boolValue(PrefKey::winShadow);
    return job;
}

CaptureResult<QImage> run(const WindowJob& job)
{
    // Checked before the grab because WindowShadow::fit() answers an empty size with a null image,
    // which would leave here as a success.
    if (job.size.isEmpty())
        return GrabError {QStringLiteral("the window is smaller than one pixel")};
    GrabResult grabbed = ScreenGrabber::shared().grabWindow(job.window);
    if (auto* error = std::get_if<GrabError>(&grabbed))
        return *error;
    return WindowShadow::fit(std::get<QImage>(grabbed), job.size, job.scale, job.withShadow);
}

} // namespace WindowCapture
