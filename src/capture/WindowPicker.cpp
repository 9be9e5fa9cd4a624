/*
 * Runs one window pick from the listing to the answer. begin() starts a coroutine that loads the
 * windows, present() then puts a PickerView on each screen, and takeInput() grabs the keyboard and
 * the pointer. Clicks arrive through the views' callbacks and keys through an event filter on the
 * application; both lead to pick() or finish(), and pick() itself tears down through finish()
 * before it reports. m_loading and m_views together form the busy state that keeps a second
 * begin() out.
 */
#include "capture/WindowPicker.h"

#include "capture/Capture.h"
#include "capture/LoupeShot.h"
#include "capture/PickerView.h"
#include "platform/Overlay.h"
#include "platform/Screens.h"
#include "platform/SystemSound.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr double kSmallest = 40; // windows this wide or high, or less, are not offered
constexpr int kGrabTries = 10;   // another program's grab (an open menu) may end shortly
constexpr int kGrabRetryMs = 50;

struct Loaded {
    CaptureResult<QList<WindowPicker::Item>> items;
    QList<LoupeShot> backdrops;
};

// Lists the windows and, where no compositing manager can show the desktop through the
// dimming, takes every screen's picture to draw under it.
QCoro::Task<Loaded> load()
{
    QCoro::Task<CaptureResult<QList<WindowPicker::Item>>> listing = WindowPicker::items();
    CaptureResult<QList<WindowPicker::Item>> items = co_await listing;
    QList<LoupeShot> backdrops;
    if (items.ok() && !items.value().isEmpty() && !Overlay::hasCompositor()) {
        QCoro::Task<CaptureResult<QList<LoupeShot>>> shooting = LoupeShot::capture(false);
        CaptureResult<QList<LoupeShot>> shots = co_await shooting;
        // A failure here does not stop the pick: the list stays empty and the views get null
        // backdrops.
        if (shots.ok())
            backdrops = shots.value();
    }
    co_return Loaded {std::move(items), std::move(backdrops)};
}

// Matches by the exact frame, not by position in the list, so a screen without a matching shot
// gets a null image. The ratio is set on a copy and leaves the shot as it was; 3840 pixels at
// scale 2 then draw 1920 points wide.
QImage backdropFor(const QList<LoupeShot>& shots, const ScreenLayout& layout, qsizetype index)
{
    const QRectF frame = layout.desktopFrame(index);
    for (const LoupeShot& shot : shots) {
        if (shot.frame == frame) {
            QImage image = shot.image;
            image.setDevicePixelRatio(shot.scale);
            return image;
        }
    }
    return {};
}

} // namespace

WindowPicker::WindowPicker() = default;

WindowPicker::~WindowPicker()
{
    // m_views holds QPointers, which delete nothing, so the overlays have to be taken down here.
    finish();
}

QString WindowPicker::labelOf(const ShareableWindow& window)
{
    QStringList parts;
    if (!window.owner.isEmpty())
        parts.append(window.owner);
    if (!window.title.isEmpty())
        parts.append(window.title);
    return parts.join(QStringLiteral(" — "));
}

QHash<quint32, qsizetype> WindowPicker::zOrder(const ShareableContent& content)
{
    QHash<quint32, qsizetype> order;
    for (qsizetype i = 0; i < content.windows.size(); ++i)
        order.insert(content.windows.at(i).id, i);
    return order;
}

QList<WindowPicker::Item> WindowPicker::collect(const ShareableContent& content,
    const QHash<quint32, qsizetype>& zOrder, const QSet<quint32>& dialogs, const ScreenLayout& layout)
{
    // Capture coordinates start at the primary screen's top-left, Qt's at the root's.
    const QPointF primaryOrigin = layout.isEmpty() ? QPointF() : QPointF(layout.screens().first().frame.topLeft());
    QList<std::pair<qsizetype, Item>> ranked;
    for (const ShareableWindow& window : content.windows) {
        if (!window.isOnScreen || (window.layer != 0 && !dialogs.contains(window.id)))
            continue;
        if (window.frame.width() <= kSmallest || window.frame.height() <= kSmallest)
            continue;
        const qsizetype position = zOrder.value(window.id, std::numeric_limits<qsizetype>::max());
        ranked.append({position, Item {window, window.frame.translated(primaryOrigin), labelOf(window)}});
    }
    // Compares the ranks alone and must be stable: windows missing from `zOrder` share the maximum
    // rank, and an unstable sort could shuffle them. Ranks 2, max, 0, max become 0, 2, max, max,
    // with the last two in their former order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Item> result;
    result.reserve(ranked.size());
    for (auto& entry : ranked)
        result.append(std::move(entry.second));
    return result;
}

QCoro::Task<CaptureResult<QList<WindowPicker::Item>>> WindowPicker::items()
{
    QCoro::Task<CaptureResult<ShareableContent>> asking = Capture::shareable();
    const CaptureResult<ShareableContent> content = co_await asking;
    if (!content.ok())
        co_return content.failed<QList<Item>>();
    // Dialogs and screen layout are read after the wait, so that they are no older than the window
    // list they are combined with.
    const QSet<quint32> dialogs = Capture::dialogs();
    co_return collect(content.value(), zOrder(content.value()), dialogs, ScreenLayout::current());
}

void WindowPicker::begin(std::function<void(const ShareableWindow&)> onPick, std::function<void(CaptureError)> onFail)
{
    if (isBusy())
        return;
    // Set before the coroutine is called, since a QCoro task runs at once up to its first
    // suspension and clears the flag itself.
    m_loading = true;
    // The state comes in as parameters, which are copied into the coroutine's frame; captures
    // would vanish with the temporary lambda at the end of this statement. The QPointer tells
    // after the wait whether the picker still exists.
    [](QPointer<WindowPicker> self, std::function<void(const ShareableWindow&)> onPick,
        std::function<void(CaptureError)> onFail) -> QCoro::Task<> {
        QCoro::Task<Loaded> loading = load();
        Loaded loaded = co_await loading;
        if (!self)
            co_return;
        // Cleared before either outcome is handled, so `onFail` may call begin() again. present()
        // fills m_views without another suspension, which leaves no gap for a second pick.
        self->m_loading = false;
        if (!loaded.items.ok()) {
            if (onFail)
                onFail(loaded.items.error().captureError().value_or(CaptureError::noPermission));
            co_return;
        }
        if (loaded.items.value().isEmpty()) {
            SystemSound::beep();
            co_return;
        }
        self->present(loaded.items.value(), loaded.backdrops, std::move(onPick));
    }(this, std::move(onPick), std::move(onFail));
}

void WindowPicker::present(
    const QList<Item>& items, const QList<LoupeShot>& backdrops, std::function<void(const ShareableWindow&)> onPick)
{
    const ScreenLayout layout = ScreenLayout::current();
    if (layout.isEmpty())
        return;
    m_onPick = std::move(onPick);
    const QPointer<WindowPicker> self(this);
    for (qsizetype i = 0; i < layout.screens().size(); ++i) {
        auto* view = new PickerView(layout.screens().at(i), items, backdropFor(backdrops, layout, i));
        view->onPick = [self](const ShareableWindow& window) {
            if (self)
                self->pick(window);
        };
        view->onCancel = [self] {
            if (self)
                self->finish();
        };
        m_views.append(view);
    }
    // Watching the application object brings in key presses whichever of its objects they are sent
    // to.
    qApp->installEventFilter(this);

    const QPoint pointer = Screens::cursorPos();
    for (const QPointer<PickerView>& view : std::as_const(m_views)) {
        Overlay::keepWorkingWhenModal(view);
        view->show();
        view->raise();
        view->startTracking();
        view->highlight(pointer);
    }
    m_hadFocus = false;
    m_focusWatch = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { focusChanged(); });
    takeInput(0);
}

// When the pointer is over none of the overlays, the first one stands in, so the input still has a
// window to go to. Null when there are no views or that first one has been destroyed.
PickerView* WindowPicker::viewUnderPointer() const
{
    const QPoint pointer = Screens::cursorPos();
    for (const QPointer<PickerView>& view : m_views) {
        if (view && view->geometry().contains(pointer))
            return view;
    }
    return m_views.isEmpty() ? nullptr : m_views.first().data();
}

void WindowPicker::takeInput(int attempt)
{
    PickerView* view = viewUnderPointer();
    if (!view)
        return;
    view->activateWindow();
    view->setFocus();
    QWindow* window = view->windowHandle();
    // Without the keyboard Esc could never reach the picker, and without the pointer its
    // clicks would go to another program: either way the user would be stuck.
    const bool keyboard = window && window->setKeyboardGrabEnabled(true);
    const bool pointer = keyboard && window->setMouseGrabEnabled(true);
    if (keyboard && pointer)
        return;
    // Gives back a keyboard grab that came without the pointer, so nothing is held during the wait
    // and the next try starts afresh.
    if (window) {
        window->setKeyboardGrabEnabled(false);
        window->setMouseGrabEnabled(false);
    }
    // Attempts count from 0, so ten tries have nine waits of 50 ms between them: after about 450
    // ms without both grabs the pick ends.
    if (attempt + 1 >= kGrabTries) {
        finish();
        return;
    }
    // Empty views mean that the pick ended during the wait. With `this` as context the timer is
    // dropped if the picker is destroyed.
    QTimer::singleShot(kGrabRetryMs, this, [this, attempt] {
        if (!m_views.isEmpty())
            takeInput(attempt + 1);
    });
}

// Ends the pick only after an overlay has had the focus once. Changes before the first activation
// are ignored, and a move from one overlay to another still counts as ours.
void WindowPicker::focusChanged()
{
    QWindow* focus = QGuiApplication::focusWindow();
    const bool ours = focus && std::any_of(m_views.cbegin(), m_views.cend(), [focus](const QPointer<PickerView>& view) {
        return view && view->windowHandle() == focus;
    });
    if (ours)
        m_hadFocus = true;
    else if (m_hadFocus)
        finish(); // another program took the keyboard
}

void WindowPicker::pick(const ShareableWindow& window)
{
    // Moved out first because finish() clears m_onPick. Calling it after finish() lets the
    // receiver find the picker idle and begin another pick.
    std::function<void(const ShareableWindow&)> onPick = std::move(m_onPick);
    finish();
    if (onPick)
        onPick(window);
}

void WindowPicker::finish()
{
    // Cut before the views are hidden, since hiding them changes the focus and would call back
    // into finish().
    if (m_focusWatch)
        disconnect(m_focusWatch);
    m_focusWatch = {};
    // The application object may already be gone when the destructor runs this.
    if (qApp)
        qApp->removeEventFilter(this);
    const QList<QPointer<PickerView>> views = std::exchange(m_views, {});
    for (const QPointer<PickerView>& view : views) {
        if (!view)
            continue;
        view->stopTracking();
        view->onPick = nullptr;
        view->onCancel = nullptr;
        view->hide();
        // Deletion waits for the event loop because finish() may be running inside a callback of
        // this very view, and pick() still uses a window reference that may belong to it.
        view->deleteLater();
    }
    m_onPick = nullptr;
    m_hadFocus = false;
}

bool WindowPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || m_views.isEmpty())
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        finish();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Space: {
        // The first overlay's hover is as current as any: the timers keep them all up to date.
        PickerView* first = m_views.first();
        const WindowPicker::Item* chosen = first ? first->choice() : nullptr;
        // Nothing is hovered: the key passes on and the pick stays open.
        if (!chosen)
            return false;
        // Copied because `chosen` points at an item the view holds, and pick() dismantles the
        // views before it reports.
        const ShareableWindow window = chosen->window;
        pick(window);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
