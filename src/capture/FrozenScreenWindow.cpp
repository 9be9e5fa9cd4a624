/*
 * Paints one screen's picture over a window laid exactly on that screen.
 */
#include "capture/FrozenScreenWindow.h"

#include "platform/Overlay.h"

#include <QPaintEvent>
#include <QPainter>

FrozenScreenWindow::FrozenScreenWindow(const QRect& screenRect, QImage image, double scale)
    : picture(std::move(image))
{
    Overlay::prepare(this, Overlay::Input::ClickThrough);
    // Qt clears nothing behind an opaque window, so paintEvent() has to fill the whole dirty area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // A scale of 0 or less falls back to 1.
    picture.setDevicePixelRatio(scale > 0 ? scale : 1);
    setGeometry(screenRect);
}

void FrozenScreenWindow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), Qt::black);
    painter.drawImage(QRectF(rect()), picture);
}
