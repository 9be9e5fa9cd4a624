/*
 * Collects what a capture needs on the main thread, runs the slow part on the thread pool and
 * hands the outcome back through a coroutine. The three asynchronous functions share one shape: a
 * job is built inside onMainThread, a plain start function turns it into a future, and the
 * coroutine awaits that future and returns its result untouched. The window filters are
 * synchronous and work only on the ShareableContent passed in, keeping its window order.
 */
#include "capture/Capture.h"

#include "app/base/MainThread.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/AreaCapture.h"
#include "capture/ShareableBuilder.h"
#include "capture/WindowCapture.h"
#include "platform/ScreenGrabber.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

namespace {

// The thread-pool halves of the asynchronous functions.
// WORKAROUND: they are started from plain functions so that each coroutine awaits a named
// future; g++ 12 destroys temporaries of a co_await full-expression twice (a double free of
// the captured job).
struct ShareableStart {
    ScreenLayout layout;
    QSet<quint32> ownIds;
};

QFuture<CaptureResult<ShareableContent>> startShareable(const ShareableStart& start)
{
    // The job is captured by value because the caller passes a temporary that is gone before the
    // worker may have run.
    return QtConcurrent::run([start]() -> CaptureResult<ShareableContent> {
        const SnapshotResult snapshot = ScreenGrabber::shared().snapshot(SnapshotScope {});
        // However the window system fails, the caller learns only that the list is missing.
        if (!std::holds_alternative<DesktopSnapshot>(snapshot))
            return CaptureError::noPermission;
        return ShareableBuilder::build(std::get<DesktopSnapshot>(snapshot), start.layout, start.ownIds);
    });
}

QFuture<CaptureResult<QImage>> startWindow(const WindowJob& job)
{
    return QtConcurrent::run([job] { return WindowCapture::run(job); });
}

} // namespace

namespace Capture {

QRectF appKitRect(const QRectF& captureRect)
{
    return appKitRect(captureRect, ScreenLayout::current());
}

QRectF appKitRect(const QRectF& captureRect, const ScreenLayout& layout)
{
    return layout.desktopFromCapture(captureRect);
}

std::optional<ScreenInfo> screenUnderCursor()
{
    const ScreenLayout layout = ScreenLayout::current();
    if (layout.isEmpty())
        return std::nullopt;
    // A negative index means that no screen holds the pointer; index 0 then stands in, which
    // exists because the empty layout has already returned.
    const qsizetype index = layout.screenAtPointer(Screens::cursorPos());
    return layout.screens().at(index < 0 ? 0 : index);
}

QCoro::Task<CaptureResult<ShareableContent>> shareable()
{
    // Layout and own window ids are read in one visit to the main thread, before the worker
    // starts, so the pool thread never has to touch GUI state for them.
    QFuture<CaptureResult<ShareableContent>> running = startShareable(onMainThread([] {
        return ShareableStart {ScreenLayout::current(), ShareableBuilder::ownWindowIds()};
    }));
    CaptureResult<ShareableContent> result = co_await running;
    co_return result;
}

// Walks the top-level widgets, then asks Qt for a modal window as well. The same dialog can turn
// up both ways; the set keeps its id once.
QSet<quint32> dialogs()
{
    QSet<quint32> ids;
    const QWidget* modal = QApplication::activeModalWidget();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // internalWinId() is 0 for a widget without a native window and, unlike winId(), does not
        // create one, so looking for dialogs has no side effect on the widgets.
        if (!widget->isVisible() || !widget->internalWinId())
            continue;
        // A sheet needs all three: a QDialog, window modality and a parent. A window-modal dialog
        // without a parent counts only if it is the active modal widget or a message box.
        const bool isSheet
            = qobject_cast<QDialog*>(widget) && widget->windowModality() == Qt::WindowModal && widget->parentWidget();
        if (widget == modal || isSheet || qobject_cast<QMessageBox*>(widget))
            ids.insert(static_cast<quint32>(widget->internalWinId()));
    }
    // A modal window that is not a widget.
    if (QWindow* window = QGuiApplication::modalWindow(); window && window->isVisible() && window->handle())
        ids.insert(static_cast<quint32>(window->winId()));
    return ids;
}

QList<ShareableWindow> own(const ShareableContent& content)
{
    QList<ShareableWindow> result;
    for (const ShareableWindow& window : content.windows) {
        if (window.isOwn)
            result.append(window);
    }
    return result;
}

QList<ShareableWindow> overlays(const ShareableContent& content)
{
    QList<ShareableWindow> result;
    for (const ShareableWindow& window : own(content)) {
        // Layers on both sides of normal pass: windows at −1 and 3 are kept, one at 0 is dropped.
        if (window.layer != 0)
            result.append(window);
    }
    return result;
}

QList<ShareableWindow> desktopIcons(const ShareableContent& content)
{
    return desktopIcons(content, PrefStore::shared().boolValue(PrefKey::shotHideIcons));
}

QList<ShareableWindow> desktopIcons(const ShareableContent& content, bool hideIcons)
{
    QList<ShareableWindow> result;
    if (!hideIcons)
        return result;
    for (const ShareableWindow& window : content.windows) {
        // Both tests are needed: a desktop window at layer 0 or above stays out, and so does an
        // ordinary window that merely lies below the normal layer.
        if (window.isDesktop && window.layer < 0)
            result.append(window);
    }
    return result;
}

QCoro::Task<CaptureResult<QImage>> imageIn(QRectF rect, bool withCursor)
{
    // The lambda may capture by reference: rect and withCursor are by-value parameters kept in the
    // coroutine's frame, and onMainThread has its result before start is called.
    QFuture<CaptureResult<QImage>> running
        = AreaCapture::start(onMainThread([&] { return AreaCapture::prepare(rect, withCursor); }));
    CaptureResult<QImage> result = co_await running;
    co_return result;
}

QCoro::Task<CaptureResult<QImage>> imageOf(ShareableWindow window, std::optional<bool> shadow)
{
    // An absent shadow is passed on as it is, which leaves the choice to WindowCapture::prepare.
    QFuture<CaptureResult<QImage>> running
        = startWindow(onMainThread([&] { return WindowCapture::prepare(window, shadow); }));
    CaptureResult<QImage> result = co_await running;
    co_return result;
}

} // namespace Capture
