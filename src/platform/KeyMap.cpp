#include "platform/KeyMap.h"

#include <array>

namespace {

// Linux input event codes (linux/input-event-codes.h); the X server numbers keys 8 higher.
constexpr std::uint32_t evdevToX = 8;

struct Key {
    std::uint32_t code;  // by position on a US keyboard
    std::uint32_t evdev; // the same position
    Qt::Key qt;          // unshifted US meaning
};

// clang-format off
constexpr std::array keys {
    Key{0, 30, Qt::Key_A},   Key{1, 31, Qt::Key_S},   Key{2, 32, Qt::Key_D},   Key{3, 33, Qt::Key_F},
    Key{4, 35, Qt::Key_H},   Key{5, 34, Qt::Key_G},   Key{6, 44, Qt::Key_Z},   Key{7, 45, Qt::Key_X},
    Key{8, 46, Qt::Key_C},   Key{9, 47, Qt::Key_V},   Key{11, 48, Qt::Key_B},  Key{12, 16, Qt::Key_Q},
    Key{13, 17, Qt::Key_W},  Key{14, 18, Qt::Key_E},  Key{15, 19, Qt::Key_R},  Key{16, 21, Qt::Key_Y},
    Key{17, 20, Qt::Key_T},  Key{18, 2, Qt::Key_1},   Key{19, 3, Qt::Key_2},   Key{20, 4, Qt::Key_3},
    Key{21, 5, Qt::Key_4},   Key{22, 7, Qt::Key_6},   Key{23, 6, Qt::Key_5},   Key{24, 13, Qt::Key_Equal},
    Key{25, 10, Qt::Key_9},  Key{26, 8, Qt::Key_7},   Key{27, 12, Qt::Key_Minus}, Key{28, 9, Qt::Key_8},
    Key{29, 11, Qt::Key_0},  Key{30, 27, Qt::Key_BracketRight}, Key{31, 24, Qt::Key_O}, Key{32, 22, Qt::Key_U},
    Key{33, 26, Qt::Key_BracketLeft}, Key{34, 23, Qt::Key_I}, Key{35, 25, Qt::Key_P}, Key{36, 28, Qt::Key_Return},
    Key{37, 38, Qt::Key_L},  Key{38, 36, Qt::Key_J},  Key{39, 40, Qt::Key_Apostrophe}, Key{40, 37, Qt::Key_K},
    Key{41, 39, Qt::Key_Semicolon}, Key{42, 43, Qt::Key_Backslash}, Key{43, 51, Qt::Key_Comma},
    Key{44, 53, Qt::Key_Slash}, Key{45, 49, Qt::Key_N}, Key{46, 50, Qt::Key_M}, Key{47, 52, Qt::Key_Period},
    Key{48, 15, Qt::Key_Tab}, Key{49, 57, Qt::Key_Space}, Key{50, 41, Qt::Key_QuoteLeft},
    Key{51, 14, Qt::Key_Backspace}, Key{53, 1, Qt::Key_Escape},
    // Keypad.
    Key{65, 83, Qt::Key_unknown}, Key{67, 55, Qt::Key_unknown}, Key{69, 78, Qt::Key_unknown},
    Key{75, 98, Qt::Key_unknown}, Key{76, 96, Qt::Key_Enter}, Key{78, 74, Qt::Key_unknown},
    Key{81, 117, Qt::Key_unknown}, Key{82, 82, Qt::Key_unknown}, Key{83, 79, Qt::Key_unknown},
    Key{84, 80, Qt::Key_unknown}, Key{85, 81, Qt::Key_unknown}, Key{86, 75, Qt::Key_unknown},
    Key{87, 76, Qt::Key_unknown}, Key{88, 77, Qt::Key_unknown}, Key{89, 71, Qt::Key_unknown},
    Key{91, 72, Qt::Key_unknown}, Key{92, 73, Qt::Key_unknown},
    // Function keys.
    Key{122, 59, Qt::Key_F1},  Key{120, 60, Qt::Key_F2},  Key{99, 61, Qt::Key_F3},   Key{118, 62, Qt::Key_F4},
    Key{96, 63, Qt::Key_F5},   Key{97, 64, Qt::Key_F6},   Key{98, 65, Qt::Key_F7},   Key{100, 66, Qt::Key_F8},
    Key{101, 67, Qt::Key_F9},  Key{109, 68, Qt::Key_F10}, Key{103, 87, Qt::Key_F11}, Key{111, 88, Qt::Key_F12},
    // Editing and arrows.
    Key{114, 110, Qt::Key_Insert}, Key{115, 102, Qt::Key_Home}, Key{116, 104, Qt::Key_PageUp},
    Key{117, 111, Qt::Key_Delete}, Key{119, 107, Qt::Key_End}, Key{121, 109, Qt::Key_PageDown},
    Key{123, 105, Qt::Key_Left}, Key{124, 106, Qt::Key_Right}, Key{125, 108, Qt::Key_Down},
    Key{126, 103, Qt::Key_Up},
};
// clang-format on

template <class Match>
const Key* find(Match match)
{
    for (const Key& key : keys) {
        if (match(key))
            return &key;
    }
    return nullptr;
}

} // namespace

namespace KeyMap {

std::optional<std::uint32_t> xKeycode(std::uint32_t keyCode)
{
    const Key* key = find([&](const Key& k) { return k.code == keyCode; });
    return key ? std::optional(key->evdev + evdevToX) : std::nullopt;
}

std::optional<std::uint32_t> fromXKeycode(std::uint32_t xKeycode)
{
    const Key* key = find([&](const Key& k) { return k.evdev + evdevToX == xKeycode; });
    return key ? std::optional(key->code) : std::nullopt;
}

Qt::Key qtKey(std::uint32_t keyCode)
{
    const Key* key = find([&](const Key& k) { return k.code == keyCode; });
    return key ? key->qt : Qt::Key_unknown;
}

std::optional<std::uint32_t> fromQtKey(int qtKey)
{
    if (qtKey == Qt::Key_unknown)
        return std::nullopt;
    const Key* key = find([&](const Key& k) { return k.qt == qtKey; });
    return key ? std::optional(key->code) : std::nullopt;
}

std::uint32_t globalModifiers(Qt::KeyboardModifiers modifiers)
{
    std::uint32_t mask = 0;
    if (modifiers & Qt::ControlModifier)
        mask |= control;
    if (modifiers & Qt::AltModifier)
        mask |= option;
    if (modifiers & Qt::ShiftModifier)
        mask |= shift;
    if (modifiers & Qt::MetaModifier)
        mask |= command;
    return mask;
}

} // namespace KeyMap
