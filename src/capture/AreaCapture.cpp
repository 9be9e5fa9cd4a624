#include "capture/AreaCapture.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/Capture.h"
#include "capture/ShareableBuilder.h"
#include "platform/ScreenGrabber.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

#include <QtConcurrent/QtConcurrentRun>

namespace AreaCapture {

CaptureResult<AreaJob> prepare(const QRectF& rect, bool withCursor)
{
    AreaJob job;
    job.layout = ScreenLayout::current();
    if (job.layout.isEmpty())
        return CaptureError::noDisplay;
    job.screen = job.layout.largestOverlap(rect);
    if (!job.layout.overlaps(job.screen, rect))
        return CaptureError::noDisplay;
    job.rect = rect;
    job.withCursor = withCursor;
    job.ownIds = ShareableBuilder::ownWindowIds();
    job.keptDialogs = Capture::dialogs();
    job.hideIcons = PrefStore::shared().boolValue(PrefKey::shotHideIcons);
    return job;
}

CaptureResult<QImage> run(const AreaJob& job)
{
    ScreenGrabber& grabber = ScreenGrabber::shared();
    // Only this process's windows and, when they are to be hidden, the desktop windows can
    // be left out, so the window list is asked for those alone.
    SnapshotScope scope;
    scope.everyWindow = false;
    scope.ownIds = QList<quint32>(job.ownIds.cbegin(), job.ownIds.cend());
    scope.desktopWindows = job.hideIcons;
    const SnapshotResult snapshot = grabber.snapshot(scope);
    if (!std::holds_alternative<DesktopSnapshot>(snapshot))
        return CaptureError::noPermission;
    const ShareableContent content
        = ShareableBuilder::build(std::get<DesktopSnapshot>(snapshot), job.layout, job.ownIds);

    // The display of the chosen screen, else the first one.
    const QString name = job.layout.screens().at(job.screen).name;
    const ShareableDisplay* display = nullptr;
    for (const ShareableDisplay& candidate : content.displays) {
        if (candidate.id == name) {
            display = &candidate;
            break;
        }
    }
    if (!display && !content.displays.isEmpty())
        display = &content.displays.first();
    if (!display)
        return CaptureError::noDisplay;

    const ScreenLayout::PixelArea area = job.layout.pixelArea(job.rect, job.screen);
    if (area.size.isEmpty())
        return GrabError {QStringLiteral("the area is smaller than one pixel")};

    AreaGrab request;
    request.display = display->pixels;
    request.source = QRect(display->pixels.topLeft() + area.offset, area.size);
    request.withCursor = job.withCursor;
    for (const ShareableWindow& window : Capture::overlays(content)) {
        if (!job.keptDialogs.contains(window.id)) {
            request.excluded.append(window.id);
            request.hideable.append(window.id);
        }
    }
    for (const ShareableWindow& window : Capture::desktopIcons(content, job.hideIcons))
        request.excluded.append(window.id);

    GrabResult grabbed = grabber.grabArea(request);
    if (auto* error = std::get_if<GrabError>(&grabbed))
        return *error;
    return std::get<QImage>(std::move(grabbed));
}

namespace {

// Grabs of several screens run side by side whatever the number of cores: the shared pool has
// only as many threads as cores, and a grab mostly waits for the X server.
QThreadPool& grabPool()
{
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
        created->setExpiryTimeout(5000);
        return created;
    }();
    return *pool;
}

} // namespace

QFuture<CaptureResult<QImage>> start(const CaptureResult<AreaJob>& prepared)
{
    if (!prepared.ok())
        return QtFuture::makeReadyFuture(prepared.failed<QImage>());
    return QtConcurrent::run(&grabPool(), [job = prepared.value()] { return run(job); });
}

} // namespace AreaCapture
