#pragma once

#include <Qt>

#include <cstdint>
#include <optional>

// The one table of keys. A key code names a key by its position on a US keyboard (the
// codes that KeyCombo stores: A is 0, 4 is 21, F5 is 96). The position is what stays put
// when the user switches to a Russian layout, so keys are found through their X keycode
// (the evdev code plus 8), never through the character they type.
//
// Modifiers: ⌃ is Control, ⌥ Alt, ⇧ Shift and ⌘ Super in global shortcuts. Inside our own
// windows the ⌘ shortcuts (⌘C, ⌘Z, ⌘S) are taken with Control, as Linux users expect.
namespace KeyMap {

// The stored modifier bits.
inline constexpr std::uint32_t command = 0x100;
inline constexpr std::uint32_t shift = 0x200;
inline constexpr std::uint32_t option = 0x800;
inline constexpr std::uint32_t control = 0x1000;

// The X keycode of the key at this position; nullopt for a code outside the table.
std::optional<std::uint32_t> xKeycode(std::uint32_t keyCode);
// The key code of an X keycode; nullopt for a key outside the table.
std::optional<std::uint32_t> fromXKeycode(std::uint32_t xKeycode);

// The Qt key that a US layout gives this position without Shift; Qt::Key_unknown when the
// table has none (keypad digits share theirs with the main row).
Qt::Key qtKey(std::uint32_t keyCode);
// The key code of an unshifted US Qt key; nullopt for any other.
std::optional<std::uint32_t> fromQtKey(int key);

// The KeyCombo modifier bits of a global shortcut: Control ⌃, Alt ⌥, Shift ⇧, Meta (the
// Super key, as Qt names it on X11) ⌘. Keypad and other flags are left out.
std::uint32_t globalModifiers(Qt::KeyboardModifiers modifiers);

} // namespace KeyMap
