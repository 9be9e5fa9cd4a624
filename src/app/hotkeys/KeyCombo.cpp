#include "app/hotkeys/KeyCombo.h"

#include "platform/KeyMap.h"

#include <QKeyEvent>

#include <array>
#include <utility>

namespace {

using Name = std::pair<std::uint32_t, const char*>;

// In order F1…F12: their menu characters follow one another.
constexpr std::array<std::uint32_t, 12> functionKeys {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};

// The character keys of a US keyboard.
constexpr std::array<Name, 47> characterKeys {{
    {0, "A"},
    {11, "B"},
    {8, "C"},
    {2, "D"},
    {14, "E"},
    {3, "F"},
    {5, "G"},
    {4, "H"},
    {34, "I"},
    {38, "J"},
    {40, "K"},
    {37, "L"},
    {46, "M"},
    {45, "N"},
    {31, "O"},
    {35, "P"},
    {12, "Q"},
    {15, "R"},
    {1, "S"},
    {17, "T"},
    {32, "U"},
    {9, "V"},
    {13, "W"},
    {7, "X"},
    {16, "Y"},
    {6, "Z"},
    {29, "0"},
    {18, "1"},
    {19, "2"},
    {20, "3"},
    {21, "4"},
    {23, "5"},
    {22, "6"},
    {26, "7"},
    {28, "8"},
    {25, "9"},
    {27, "-"},
    {24, "="},
    {33, "["},
    {30, "]"},
    {41, ";"},
    {39, "'"},
    {43, ","},
    {47, "."},
    {44, "/"},
    {42, "\\"},
    {50, "`"},
}};

// Named as Linux desktops name them: a PC keyboard prints these words, not the symbols.
constexpr std::array<Name, 7> specialKeys {{
    {49, "Пробел"},
    {36, "Enter"},
    {48, "Tab"},
    {123, "Left"},
    {124, "Right"},
    {126, "Up"},
    {125, "Down"},
}};

// The index of a function key (0 for F1), or -1.
int functionIndex(std::uint32_t keyCode)
{
    for (std::size_t i = 0; i < functionKeys.size(); ++i) {
        if (functionKeys[i] == keyCode)
            return static_cast<int>(i);
    }
    return -1;
}

template <std::size_t N>
const char* lookUp(const std::array<Name, N>& table, std::uint32_t keyCode)
{
    for (const Name& row : table) {
        if (row.first == keyCode)
            return row.second;
    }
    return nullptr;
}

} // namespace

QString KeyCombo::display(Taken where) const
{
    // Inside our windows ⌘ is taken with Control and ⌃ with Super, so that is what shows.
    const bool inWindow = where == Taken::inWindow;
    const bool ctrl = modifiers & (inWindow ? command : control);
    const bool super = modifiers & (inWindow ? control : command);
    QString text;
    if (ctrl)
        text += QStringLiteral("Ctrl+");
    if (modifiers & option)
        text += QStringLiteral("Alt+");
    if (modifiers & shift)
        text += QStringLiteral("Shift+");
    if (super)
        text += QStringLiteral("Super+");
    return text + keyName();
}

QString KeyCombo::keyName() const
{
    if (const int index = functionIndex(keyCode); index >= 0)
        return QStringLiteral("F%1").arg(index + 1);
    if (const char* name = lookUp(characterKeys, keyCode))
        return QString::fromUtf8(name);
    if (const char* name = lookUp(specialKeys, keyCode))
        return QString::fromUtf8(name);
    return QStringLiteral("#%1").arg(keyCode);
}

QString KeyCombo::menuKey() const
{
    if (const int index = functionIndex(keyCode); index >= 0)
        return QString(QChar(0xF704 + index));
    if (const char* name = lookUp(characterKeys, keyCode))
        return QString::fromUtf8(name).toLower();
    return {};
}

QString KeyCombo::stored() const
{
    return QStringLiteral("%1:%2").arg(keyCode).arg(modifiers);
}

std::optional<KeyCombo> KeyCombo::fromEvent(const QKeyEvent& event)
{
    // Events made inside the application (tests, input methods) carry no keycode; their Qt
    // key stands for the US key then.
    std::optional<std::uint32_t> code
        = event.nativeScanCode() ? KeyMap::fromXKeycode(event.nativeScanCode()) : KeyMap::fromQtKey(event.key());
    if (!code)
        return std::nullopt;
    return KeyCombo {*code, KeyMap::globalModifiers(event.modifiers())};
}
