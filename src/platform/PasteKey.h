#pragma once

#include <QString>

// The keys that paste into a window.
enum class PasteKey {
    // Most programs: the clipboard.
    controlV,
    // Terminals, which pass Ctrl+V on to the program inside (bash takes it as "insert the
    // next key literally").
    controlShiftV,
    // xterm and rxvt: no key pastes the clipboard; Shift+Insert pastes the primary selection.
    shiftInsert,
};

// The key that pastes into a window of the program whose WM_CLASS is `instanceName` and
// `className` (either may name it, in any case).
PasteKey pasteKeyOf(const QString& instanceName, const QString& className);

// How the key is written for the user: "Ctrl+V", "Ctrl+Shift+V", "Shift+Insert".
QString pasteKeyText(PasteKey key);
