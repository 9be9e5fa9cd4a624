#pragma once

class QWidget;

// An active grab of the whole keyboard for one of our windows: while it lasts every key press
// comes to that window, a combination another program holds for itself (the window manager's
// Ctrl+Alt+Left) included, since a program's key grab only springs while nobody holds the
// keyboard. Main thread only; off X11 it holds nothing.
namespace KeyboardHold {

// Takes the keyboard for the window of `widget`, which must be shown. False when the server
// refuses (another program holds the keyboard now, the window is not viewable).
bool take(QWidget* widget);

// Lets the keyboard go again; nothing when it is not held.
void release();

} // namespace KeyboardHold
