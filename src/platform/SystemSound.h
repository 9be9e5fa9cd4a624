#pragma once

#include <functional>

// Sounds of the system itself rather than of a sound theme. Main thread only.
namespace SystemSound {

// The alert sound (the X server's bell).
void beep();

// Tests: run instead of the bell, so that beeps can be counted (an empty function puts the
// bell back).
void setBeepReplacement(std::function<void()> replacement);

} // namespace SystemSound
