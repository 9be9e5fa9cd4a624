#pragma once

#include <QPalette>

#include <functional>

class QObject;

// Whether the desktop looks light or dark, read from the application palette (the desktop
// theme's colours). A palette whose window and text colours do not pair up as light-on-dark
// or dark-on-light (a custom or high-contrast scheme) is neither. Main thread only.
namespace Appearance {

enum class Kind { light, dark, neither };

Kind of(const QPalette& palette);
Kind current();
// Dark only when the appearance is dark; light and neither both count as light.
bool isDark(Kind kind);
bool isDark();

// Calls `changed` after every change of the application palette, for as long as `context`
// lives.
void onChange(QObject* context, std::function<void()> changed);

} // namespace Appearance
