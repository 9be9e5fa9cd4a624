#pragma once

#include <QString>

class QWidget;

// The application's one transient notice: a line of white text on a dark rounded panel near
// the bottom of the screen under the pointer, for two seconds, click-through, never taking
// focus. A newer notice replaces the older one at once. Main thread only.
namespace Toast {

// How long a notice stays.
inline constexpr int lifetimeMs = 2000;

void show(const QString& text);

// The same notice without its two seconds: it stays until `dismiss` or a newer notice. For
// work that takes a while ("Распознаю текст…").
QWidget* showHeld(const QString& text);
// Takes `notice` away when it is still on screen.
void dismiss(QWidget* notice);

// Notices keep clear of `window` while it is shown, for as long as it lives: one that would
// cover it stands above it. For the links bar and the recording bars, which sit where the
// notices do.
void keepClear(QWidget* window);

// The notice on screen, or nullptr.
QWidget* current();

} // namespace Toast
