#pragma once

class QMouseEvent;
class QWidget;

// Lets the window manager move the window of `pressed` with the pointer, from the press
// `event` on it. False when the window manager will not (no window, or no move it supports).
// Main thread only.
namespace WindowMove {

bool start(QWidget* pressed, const QMouseEvent* event);

} // namespace WindowMove
