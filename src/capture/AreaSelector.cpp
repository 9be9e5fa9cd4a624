/*
 * Lets the user select an area on any screen and reports it in desktop coordinates, or reports a
 * cancel. begin() takes pictures of the screens if they are needed, and present() opens one
 * SelectionView per screen and starts two key watches: an event filter on the application and an
 * EscapeWatch. A finished view leads to viewFinished(), Escape to cancel(); both copy the cancel
 * handler, tear down through finish() and only then call back. The watches share windowEscape and
 * watchedEscape, the server times by which one press seen by both is acted on once.
 */
#include "capture/AreaSelector.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/ScreenLayout.h"
#include "capture/SelectionView.h"
#include "platform/EscapeWatch.h"
#include "platform/KeyMap.h"
#include "platform/Overlay.h"
#include "platform/Screens.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QWindow>

namespace {

// In the numbering of KeyMap::fromXKeycode(), which is also what onKey receives.
constexpr quint16 kEscape = 53;
constexpr int kFadeMs = 140;

// The picture of the screen with this desktop frame.
QImage pictureOf(const QList<LoupeShot>& shots, const QRectF& frame)
{
    for (const LoupeShot& shot : shots) {
        if (shot.frame == frame) {
            QImage image = shot.image;
            // At a scale of 2, an image 3840 pixels wide is drawn 1920 units wide. A scale of zero
            // or less counts as 1.
            image.setDevicePixelRatio(shot.scale > 0 ? shot.scale : 1);
            return image;
        }
    }
    return QImage();
}

// The first view whose window holds the pointer, else the first.
SelectionView* underMouse(const QList<QPointer<SelectionView>>& views)
{
    const QPoint pointer = QCursor::pos();
    SelectionView* first = nullptr;
    for (const auto& view : views) {
        if (!view)
            continue;
        if (!first)
            first = view;
        if (view->geometry().contains(pointer))
            return view;
    }
    return first;
}

void fade(QWidget* window, double to, QEasingCurve::Type curve, std::function<void()> done = {})
{
    // No start value is set, so the fade begins at the window's current opacity. The window is
    // both parent and connection context: if it is deleted midway, `done` is not called.
    auto* animation = new QPropertyAnimation(window, "windowOpacity", window);
    animation->setDuration(kFadeMs);
    animation->setEasingCurve(curve);
    animation->setEndValue(to);
    if (done)
        QObject::connect(animation, &QPropertyAnimation::finished, window, std::move(done));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

AreaSelector::AreaSelector() = default;

AreaSelector::~AreaSelector()
{
    if (watchingKeys)
        qApp->removeEventFilter(this);
    // Neither handler is called on destruction. Views that are already fading out have left this
    // list and close by themselves.
    for (const auto& view : views)
        delete view.data();
}

QList<SelectionView*> AreaSelector::windows() const
{
    QList<SelectionView*> list;
    for (const auto& view : views) {
        if (view)
            list.append(view.data());
    }
    return list;
}

bool AreaSelector::begin(
    std::optional<QList<LoupeShot>> frozen, bool instantHide, SelectHandler onSelect, CancelHandler onCancel)
{
    // The running selection keeps its own handlers; the ones passed here are dropped uncalled, and
    // false tells the caller so.
    if (isBusy()) {
        bringToFront();
        return false;
    }
    if (Screens::all().isEmpty())
        return false;
    this->instantHide = instantHide;
    const bool loupe = PrefStore::shared().boolValue(PrefKey::crossLoupe);
    const bool composited = Overlay::hasCompositor();
    if (frozen) {
        // Frozen pictures serve as backdrops in any case, but feed the loupe only when it is
        // switched on.
        present(loupe ? *frozen : QList<LoupeShot>(), *frozen, std::move(onSelect), std::move(onCancel));
        return true;
    }
    // Nothing needs a picture here, as the live desktop shows through the translucent views.
    if (!loupe && composited) {
        present({}, {}, std::move(onSelect), std::move(onCancel));
        return true;
    }
    // The live screens' pictures first: for the loupe, and without translucency to stand in
    // for the screens under the dimming. A failed capture only loses them.
    preparing = true;
    // begin() returns before the pictures arrive, so the handlers travel in the closure. With
    // `this` as context, the result is dropped if the selector is destroyed first.
    QCoro::connect(LoupeShot::capture(false), this,
        [this, loupe, composited, onSelect = std::move(onSelect), onCancel = std::move(onCancel)](
            const CaptureResult<QList<LoupeShot>>& result) {
            preparing = false;
            const QList<LoupeShot> shots = result.ok() ? result.value() : QList<LoupeShot>();
            if (Screens::all().isEmpty()) {
                // The screens went away meanwhile: the caller still hears of it.
                if (onCancel)
                    onCancel();
                return;
            }
            // With the loupe on and a compositor, the pictures go to the loupe alone; with
            // neither, they go to the backdrops alone.
            present(loupe ? shots : QList<LoupeShot>(), composited ? QList<LoupeShot>() : shots, onSelect, onCancel);
        });
    return true;
}

void AreaSelector::present(
    const QList<LoupeShot>& loupe, const QList<LoupeShot>& backdrops, SelectHandler onSelect, CancelHandler onCancel)
{
    this->onCancel = std::move(onCancel);
    const ScreenLayout layout = ScreenLayout::current();
    const bool composited = Overlay::hasCompositor();
    const bool showsCross = PrefStore::shared().boolValue(PrefKey::crossMode);
    const QPointF pointer = layout.desktopFromQt(QPointF(QCursor::pos()));

    for (qsizetype i = 0; i < layout.screens().size(); ++i) {
        const ScreenInfo& screen = layout.screens().at(i);
        const QRectF frame = layout.desktopFrame(i);
        auto* view = new SelectionView(screen.frame.size(), showsCross, composited, pictureOf(backdrops, frame));
        view->setWindowFlags(
            Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setGeometry(screen.frame);
        view->setShots(loupe);
        view->setOrigin(frame.topLeft());
        // A pointer at (2000, 300) over a screen whose frame starts at (1920, 0) is at (80, 300)
        // in that view.
        const QPointF local = pointer - frame.topLeft();
        const bool inside
            = local.x() >= 0 && local.y() >= 0 && local.x() <= frame.width() && local.y() <= frame.height();
        if (!loupe.isEmpty() && inside)
            view->setLoupePoint(local);
        QPointer<AreaSelector> self(this);
        QPointer<SelectionView> weakView(view);
        view->onFinish = [self, weakView, onSelect](QRectF rect) {
            if (self && weakView)
                self->viewFinished(weakView, rect, onSelect);
        };
        if (inside)
            view->moveCross(local);
        views.append(view);
    }
    // A hint set while there were no views was only stored; this puts it on the new ones.
    setHint(m_hint);

    qApp->installEventFilter(this);
    watchingKeys = true;
    escapeWatch = std::make_unique<EscapeWatch>();
    connect(escapeWatch.get(), &EscapeWatch::escapePressed, this, [this](quint32 serverTime) {
        // A press one of our windows already handled is seen here too.
        if (windowEscape && *windowEscape == serverTime)
            return;
        // The same press may still be on its way to one of our windows; it must not be
        // handled there a second time, nor end the next selection.
        watchedEscape = serverTime;
        if (onKey) {
            const KeyHandler hook = onKey;
            // True means the hook took the key, so the selection is not cancelled from here.
            if (hook(kEscape))
                return;
        }
        cancel();
    });

    for (const auto& view : views) {
        // Starts invisible and fades in below. Without a compositor opacity has no effect, so the
        // view simply appears.
        if (composited)
            view->setWindowOpacity(0);
        Overlay::keepWorkingWhenModal(view);
        view->show();
        view->raise();
        if (composited)
            fade(view, 1, QEasingCurve::OutQuad);
    }
    // These windows bypass the window manager, which therefore gives none of them the keyboard. It
    // is asked for explicitly, for one view.
    if (SelectionView* key = underMouse(views)) {
        key->activateWindow();
        key->setFocus();
    }
}

void AreaSelector::viewFinished(SelectionView* view, QRectF rect, const SelectHandler& onSelect)
{
    // A view that is fading out is no longer in `views`, so a late report from it is ignored.
    if (!views.contains(view))
        return;
    // The view's own space is its screen's, shifted by the screen's origin.
    const QRectF desktop = rect.isEmpty() ? QRectF() : rect.translated(view->origin());
    // finish() clears onCancel, hence the copy. The callback runs last and finds this selection
    // already taken down.
    const CancelHandler cancelled = onCancel;
    // Only a real selection honours instantHide; a cancelled one may fade out.
    finish(desktop.isEmpty() ? false : instantHide);
    if (desktop.isEmpty()) {
        if (cancelled)
            cancelled();
    } else if (onSelect) {
        onSelect(desktop);
    }
}

void AreaSelector::cancel()
{
    // Nothing to cancel before present() has opened the views or after finish() has let them go.
    if (views.isEmpty())
        return;
    const CancelHandler cancelled = onCancel;
    finish(false);
    if (cancelled)
        cancelled();
}

void AreaSelector::finish(bool instant)
{
    if (watchingKeys) {
        qApp->removeEventFilter(this);
        watchingKeys = false;
    }
    escapeWatch.reset();
    onCancel = {};
    // The views are copied out and the member is cleared before any window closes, so whatever
    // closing sets off finds no selection running.
    const QList<QPointer<SelectionView>> ending = views;
    for (const auto& view : ending) {
        if (view) {
            view->shutdown();
            view->setCursor(Qt::ArrowCursor);
        }
    }
    views.clear();
    hideWindows(ending, instant);
    onKey = {};
    // With `views` already empty this only forgets the text: fading views keep their hint and the
    // next selection starts without one.
    setHint(std::nullopt);
}

void AreaSelector::hideWindows(const QList<QPointer<SelectionView>>& list, bool instant)
{
    const bool composited = Overlay::hasCompositor();
    for (const auto& view : list) {
        if (!view)
            continue;
        if (instant || !composited) {
            view->close();
            continue;
        }
        // Fading out: clicks already go to what lies below.
        if (QWindow* handle = view->windowHandle())
            handle->setFlag(Qt::WindowTransparentForInput, true);
        // WA_DeleteOnClose frees the view when the fade ends and closes it. The guard covers a
        // view that is destroyed earlier.
        QPointer<SelectionView> weak(view);
        fade(view, 0, QEasingCurve::InQuad, [weak] {
            if (weak)
                weak->close();
        });
    }
}

void AreaSelector::bringToFront()
{
    if (views.isEmpty())
        return;
    for (const auto& view : views) {
        if (view)
            view->raise();
    }
    if (SelectionView* key = underMouse(views)) {
        key->activateWindow();
        key->setFocus();
    }
}

void AreaSelector::setHint(std::optional<QString> text)
{
    m_hint = std::move(text);
    if (views.isEmpty())
        return;
    std::optional<QPointF> center;
    // Every view is given the same point, the middle of the screen under the pointer in desktop
    // coordinates, or none when no screen is there.
    if (const std::optional<ScreenInfo> screen = Screens::underCursor()) {
        const ScreenLayout layout = ScreenLayout::current();
        center = layout.desktopFromCapture(layout.captureFromQt(QRectF(screen->frame))).center();
    }
    for (const auto& view : views) {
        if (view)
            view->showHint(m_hint, center);
    }
}

bool AreaSelector::eventFilter(QObject* watched, QEvent* event)
{
    // A key press travels from the window to the focus widget and up; the window sees it once.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType() || views.isEmpty())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const std::optional<std::uint32_t> code = KeyMap::fromXKeycode(key->nativeScanCode());
    // The key's position decides when it is known, whatever the layout; Qt's own key is the
    // fallback.
    const bool isEscape = code ? *code == kEscape : key->key() == Qt::Key_Escape;
    // The same press may already have ended a selection through the global watch.
    if (isEscape && watchedEscape && key->timestamp() == *watchedEscape)
        return true;
    // Noted before the hook runs, so the global watch skips this press even if the hook takes it.
    if (isEscape)
        windowEscape = key->timestamp();
    // Presses with Ctrl held are not offered to the hook, yet Ctrl+Escape still cancels below.
    if (!(key->modifiers() & Qt::ControlModifier) && onKey) {
        // 0xffff marks a key without a known code. Such a key is not offered, except Escape, which
        // goes out as kEscape.
        const quint16 offered = code ? quint16(*code) : (isEscape ? kEscape : quint16(0xffff));
        if (offered != 0xffff) {
            // The hook may end the selection; keep it alive while it runs.
            const KeyHandler hook = onKey;
            if (hook(offered))
                return true;
        }
    }
    // Any other key the hook left alone goes on to the view.
    if (!isEscape)
        return false;
    cancel();
    return true;
}
