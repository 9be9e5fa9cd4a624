#include "capture/LoupeShot.h"

#include "capture/AreaCapture.h"
#include "capture/ScreenLayout.h"

#include <QFuture>

#include <qcorofuture.h>

#include <optional>

namespace {

// The first to finish of the futures at `indices`.
// WORKAROUND: built outside the coroutine so that it awaits a named future (see Capture.cpp).
QFuture<QtFuture::WhenAnyResult<CaptureResult<QImage>>> anyOf(
    const QList<QFuture<CaptureResult<QImage>>>& futures, const QList<qsizetype>& indices)
{
    QList<QFuture<CaptureResult<QImage>>> pending;
    for (qsizetype index : indices)
        pending.append(futures[index]);
    return QtFuture::whenAny(pending.begin(), pending.end());
}

} // namespace

QCoro::Task<CaptureResult<QList<LoupeShot>>> LoupeShot::capture(bool strict)
{
    const ScreenLayout layout = ScreenLayout::current();
    const qsizetype count = layout.screens().size();
    QList<QFuture<CaptureResult<QImage>>> running;
    running.reserve(count);
    // Each screen's own reading of the main thread's state, then its grab on the pool.
    for (qsizetype i = 0; i < count; ++i)
        running.append(AreaCapture::start(AreaCapture::prepare(layout.desktopFrame(i), false)));

    // Results land in their screen's slot as they come.
    QList<std::optional<QImage>> images(count);
    QList<qsizetype> waiting;
    for (qsizetype i = 0; i < count; ++i)
        waiting.append(i);
    while (!waiting.isEmpty()) {
        QFuture<QtFuture::WhenAnyResult<CaptureResult<QImage>>> next = anyOf(running, waiting);
        const QtFuture::WhenAnyResult<CaptureResult<QImage>> first = co_await next;
        const qsizetype index = waiting.takeAt(first.index);
        const CaptureResult<QImage> result = first.future.result();
        if (result.ok()) {
            images[index] = result.value();
        } else if (strict) {
            // The grabs still running finish on the pool; nothing waits for them.
            for (qsizetype other : waiting)
                running[other].cancel();
            co_return result.failed<QList<LoupeShot>>();
        }
    }

    QList<LoupeShot> shots;
    for (qsizetype i = 0; i < count; ++i) {
        if (images[i])
            shots.append(LoupeShot {layout.desktopFrame(i), *images[i], layout.screens().at(i).scale});
    }
    co_return shots;
}
