// How a key combination reads, and how one is taken from a key press.
#include "app/hotkeys/KeyCombo.h"

#include "support/QtPrinters.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

// Checks the texts made from a key combination and the combination made from a key event. A
// combination is a key number plus modifier bits, and the tables run both directions: numbers to
// display, key name, menu key and stored text, then Qt events back to numbers. Key numbers name
// positions on the keyboard and follow no alphabetical or numerical order, so F1 is 122 while F5
// is 96. The cases need no window or X server grab, only values and events built by hand.
TEST(KeyCombo, Texts)
{
    struct Case {
        KeyCombo combo;
        const char* display;
        const char* keyName;
        QString menuKey;
    };
    // The menu key is a lower-case letter, the plain sign, or for function keys a character
    // counted up from 0xF704 for F1, so F5 is 0xF704 + 4 = 0xF708. Keys such as Enter or Left have
    // a name but an empty menu key, and a key without a name shows as # and its number.
    const std::vector<Case> cases {
        {{21, KeyCombo::control | KeyCombo::shift}, "Ctrl+Shift+4", "4", "4"},
        {{9, KeyCombo::shift | KeyCombo::command}, "Shift+Super+V", "V", "v"},
        {{0, 0x1f00}, "Ctrl+Alt+Shift+Super+A", "A", "a"}, // every bit, in the fixed order
        {{0, 0x0400 | 0x0001}, "A", "A", "a"},             // other bits do not show
        {{96, KeyCombo::option}, "Alt+F5", "F5", QString(QChar(0xF708))},
        {{122, 0}, "F1", "F1", QString(QChar(0xF704))},
        {{111, 0}, "F12", "F12", QString(QChar(0xF70F))},
        {{49, KeyCombo::control}, "Ctrl+Пробел", "Пробел", ""},
        {{36, 0}, "Enter", "Enter", ""},
        {{48, 0}, "Tab", "Tab", ""},
        {{123, 0}, "Left", "Left", ""},
        {{124, 0}, "Right", "Right", ""},
        {{126, 0}, "Up", "Up", ""},
        {{125, 0}, "Down", "Down", ""},
        {{53, 0}, "#53", "#53", ""},
        {{105, 0}, "#105", "#105", ""}, // F13 has no name
        {{42, 0}, "\\", "\\", "\\"},
        {{50, 0}, "`", "`", "`"},
        {{39, 0}, "'", "'", "'"},
        {{27, 0}, "-", "-", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.combo.stored().toStdString());
        EXPECT_EQ(c.combo.display(), QString::fromUtf8(c.display));
        EXPECT_EQ(c.combo.keyName(), QString::fromUtf8(c.keyName));
        EXPECT_EQ(c.combo.menuKey(), c.menuKey);
    }
    // The modifiers are stored as one decimal sum: control 4096 plus shift 512 is 4608.
    EXPECT_EQ((KeyCombo {21, 4608}).stored(), "21:4608");
}

// Inside our windows ⌘ is pressed as Ctrl and ⌃ as Super, and the text says so.
TEST(KeyCombo, InWindowTextsNameTheKeysAsTaken)
{
    struct Case {
        KeyCombo combo;
        const char* display;
    };
    // Only control and command trade names; the order of the words stays fixed. Control with shift
    // on key 21 reads "Shift+Super+4" here but "Ctrl+Shift+4" in the default form.
    const std::vector<Case> cases {
        {{43, KeyCombo::command}, "Ctrl+,"},
        {{12, KeyCombo::command}, "Ctrl+Q"},
        {{6, KeyCombo::command | KeyCombo::shift}, "Ctrl+Shift+Z"},
        {{21, KeyCombo::control | KeyCombo::shift}, "Shift+Super+4"},
        {{0, 0x1f00}, "Ctrl+Alt+Shift+Super+A"},
        {{96, KeyCombo::option}, "Alt+F5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.combo.stored().toStdString());
        EXPECT_EQ(c.combo.display(KeyCombo::Taken::inWindow), QString::fromUtf8(c.display));
    }
}

TEST(KeyCombo, FromKeyPressByPosition)
{
    struct Case {
        const char* label;
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        quint32 xKeycode; // 0: made inside the application
        std::optional<KeyCombo> expected;
    };
    // A keycode other than 0 decides alone: 55 gives key 9 whether the layout types V or a
    // Cyrillic letter, and 250 gives none although the Qt key is A. Only keycode 0 falls back to
    // the Qt key.
    const std::vector<Case> cases {
        {"⌃⇧4 types $", Qt::Key_Dollar, Qt::ControlModifier | Qt::ShiftModifier, 13,
            KeyCombo {21, KeyCombo::control | KeyCombo::shift}},
        {"Super is ⌘", Qt::Key_V, Qt::MetaModifier | Qt::ShiftModifier, 55,
            KeyCombo {9, KeyCombo::command | KeyCombo::shift}},
        {"Russian layout: the V key", 0x041C /* М */, Qt::ControlModifier | Qt::AltModifier, 55,
            KeyCombo {9, KeyCombo::control | KeyCombo::option}},
        {"keypad flag ignored", Qt::Key_Enter, Qt::KeypadModifier, 104, KeyCombo {76, 0}},
        {"F5", Qt::Key_F5, Qt::NoModifier, 71, KeyCombo {96, 0}},
        {"no keycode: the Qt key", Qt::Key_L, Qt::ControlModifier, 0, KeyCombo {37, KeyCombo::control}},
        {"unknown keycode", Qt::Key_A, Qt::NoModifier, 250, std::nullopt},
        {"no keycode, no US key", 0x041C /* М */, Qt::NoModifier, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        // The keycode goes in as the event's native scan code, which is where Qt puts it on X11.
        const QKeyEvent event(QEvent::KeyPress, c.qtKey, c.modifiers, c.xKeycode, 0, 0);
        const std::optional<KeyCombo> combo = KeyCombo::fromEvent(event);
        // Presence is compared first, so a mismatch is reported here and the values are read only
        // when both exist.
        EXPECT_EQ(combo.has_value(), c.expected.has_value()) << c.label;
        if (combo && c.expected)
            EXPECT_EQ(*combo, *c.expected) << c.label << ": " << combo->stored().toStdString();
    }
}
