#pragma once

#include "platform/PasteKey.h"

// Synthesized key presses for pasting into another program (the XTEST extension of the X
// server). Keys go by position, so Ctrl+V is Ctrl with the key that types V on a US layout,
// whatever the user's layout. Main thread only.
namespace KeySender {

// Whether the X server offers XTEST, without which no key can be synthesized.
bool isAvailable();

// Whether a modifier key (Shift, Ctrl, Alt, Super, AltGr …) is held down right now.
bool modifiersHeld();

// Presses and releases the paste key `key` (Ctrl+V unless told) in the window that has the
// keyboard. Modifier keys still held are released first, so Ctrl+V never turns into
// Ctrl+Shift+V. False without XTEST.
bool pressPaste(PasteKey key = PasteKey::controlV);

} // namespace KeySender
