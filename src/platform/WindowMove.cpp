#include "platform/WindowMove.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace WindowMove {

bool start(QWidget* pressed, const QMouseEvent* event)
{
    QWidget* top = pressed->window();
    QWindow* handle = top->windowHandle();
    if (!handle)
        return false;
    // WORKAROUND: Qt 6.4 on X11 may keep a wrong place for a window the window manager mapped
    // while the machine was busy (seen at 0,0 while the window stood at the bottom of the
    // screen), and the move it starts tells the window manager the pointer through that place:
    // the window would jump by its own distance from the corner, off the screen. The press
    // itself says where the window stands.
    const QPoint stands = event->globalPosition().toPoint() - pressed->mapTo(top, event->position().toPoint());
    if (handle->position() != stands)
        handle->setPosition(stands);
    return handle->startSystemMove();
}

} // namespace WindowMove
