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

// The notice on screen, or nullptr.
QWidget* current();

} // namespace Toast
