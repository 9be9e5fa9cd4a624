#pragma once

#include "platform/KeyMap.h"

#include <QString>

#include <cstdint>
#include <optional>

class QKeyEvent;

// A key combination as it is stored: the key's code by its position on a US keyboard and
// the modifier bits below. ⌘ (command) is the Super key in global shortcuts.
struct KeyCombo {
    static constexpr std::uint32_t command = KeyMap::command;
    static constexpr std::uint32_t shift = KeyMap::shift;
    static constexpr std::uint32_t option = KeyMap::option;
    static constexpr std::uint32_t control = KeyMap::control;

    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;

    // Where a combination is taken: ⌘ is Super in a global shortcut, Control inside our own
    // windows (and ⌃ is Super there).
    enum class Taken { globally, inWindow };

    // The combination as a PC keyboard names it: the modifiers as they are pressed where it
    // is taken, always in the order Ctrl, Alt, Shift, Super, each with "+", then keyName:
    // "Ctrl+Shift+4", "Shift+Super+V"; the stored value is untouched.
    QString display(Taken where = Taken::globally) const;
    // "F1"…"F12", the character of a character key ("A", "4", "/"), "Пробел", "Enter",
    // "Tab", "Left", "Right", "Up", "Down", else "#" and the code.
    QString keyName() const;
    // The key as a menu item's key equivalent: the function-key character of F1…F12
    // (U+F704…), a character key's name in lower case, or the empty string for any other
    // key, which then shows no equivalent.
    QString menuKey() const;
    // "21:4608", the stored form.
    QString stored() const;

    // The combination of a key press: the key by its position (the X keycode), Control,
    // Alt, Shift and Super as ⌃ ⌥ ⇧ ⌘; lock keys and other modifiers are left out. Nullopt
    // for a key that has no code.
    static std::optional<KeyCombo> fromEvent(const QKeyEvent& event);

    bool operator==(const KeyCombo&) const = default;
};
