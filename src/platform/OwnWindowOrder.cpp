#include "platform/OwnWindowOrder.h"

#include "platform/WindowActivation.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// A window the user works in: framed, not a menu, tip, panel or overlay.
bool isFramed(const QWidget* widget)
{
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    const Qt::WindowFlags flags = widget->windowFlags();
    return !flags.testFlag(Qt::FramelessWindowHint) && !flags.testFlag(Qt::X11BypassWindowManagerHint)
        && !flags.testFlag(Qt::WindowDoesNotAcceptFocus);
}

// Our shown framed window that stays above every other, other than `except`; null when none.
QWidget* onTopWindow(const QWidget* except)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != except && widget->isVisible() && isFramed(widget)
            && widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint) && widget->windowHandle())
            return widget;
    }
    return nullptr;
}

QWidget* widgetOf(QWindow* window)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

class Watcher final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window the window manager hid (minimised with its owner) is left to it.
        if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || event->spontaneous())
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow() || !widget->windowHandle())
            return false;
        if (event->type() == QEvent::Show)
            shown(widget);
        else
            hidden(widget);
        return false;
    }

private:
    // Runs before the window reaches the screen: belonging to the window that stays on top,
    // the window manager stacks it above that one.
    static void shown(QWidget* widget)
    {
        if (!isFramed(widget) || widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return;
        QWindow* handle = widget->windowHandle();
        if (handle->transientParent())
            return;
        if (QWidget* top = onTopWindow(widget))
            handle->setTransientParent(top->windowHandle());
    }

    // A dialog that had the keyboard hands it back to the window it belongs to.
    static void hidden(QWidget* widget)
    {
        QWindow* handle = widget->windowHandle();
        QWindow* parent = handle->transientParent();
        if (!parent || !isFramed(widget))
            return;
        const QPointer<QWidget> owner = widgetOf(parent);
        if (!owner)
            return;
        // After Qt has settled which window it thinks is active.
        QTimer::singleShot(0, owner, [owner] {
            if (!owner || !owner->isVisible())
                return;
            QWindow* focused = QGuiApplication::focusWindow();
            // Another window of ours took the keyboard meanwhile (the next dialog).
            if (focused && focused != owner->windowHandle() && focused->isVisible())
                return;
            WindowActivation::request(owner);
        });
    }
};

} // namespace

namespace OwnWindowOrder {

void install()
{
    static Watcher* watcher = nullptr;
    if (watcher || !qApp)
        return;
    watcher = new Watcher;
    watcher->setParent(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace OwnWindowOrder
