// The key table against the running X server: with a US layout, the keycode the table gives
// for each position must type that position's character.
#include "platform/KeyMap.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <memory>

namespace {

// The keysym a US layout gives a Qt key without Shift.
xcb_keysym_t usKeysym(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return static_cast<xcb_keysym_t>(key); // Latin-1 keysyms equal their characters
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return:
        return XK_Return;
    case Qt::Key_Enter:
        return XK_KP_Enter;
    case Qt::Key_Tab:
        return XK_Tab;
    case Qt::Key_Backspace:
        return XK_BackSpace;
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_Insert:
        return XK_Insert;
    case Qt::Key_Delete:
        return XK_Delete;
    case Qt::Key_Home:
        return XK_Home;
    case Qt::Key_End:
        return XK_End;
    case Qt::Key_PageUp:
        return XK_Prior;
    case Qt::Key_PageDown:
        return XK_Next;
    case Qt::Key_Left:
        return XK_Left;
    case Qt::Key_Right:
        return XK_Right;
    case Qt::Key_Up:
        return XK_Up;
    case Qt::Key_Down:
        return XK_Down;
    default:
        return XCB_NO_SYMBOL;
    }
}

} // namespace

TEST(KeyMap, PositionsMatchTheServersUsLayout)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(x11->connection()), &xcb_key_symbols_free);
    int checked = 0;
    for (std::uint32_t code = 0; code < 128; ++code) {
        const std::optional<std::uint32_t> keycode = KeyMap::xKeycode(code);
        if (!keycode) {
            EXPECT_EQ(KeyMap::qtKey(code), Qt::Key_unknown) << code;
            continue;
        }
        EXPECT_EQ(KeyMap::fromXKeycode(*keycode), code);
        const Qt::Key key = KeyMap::qtKey(code);
        if (key == Qt::Key_unknown)
            continue;
        EXPECT_EQ(KeyMap::fromQtKey(key), code);
        const xcb_keysym_t expected = usKeysym(key);
        ASSERT_NE(expected, xcb_keysym_t(XCB_NO_SYMBOL)) << "code " << code;
        EXPECT_EQ(xcb_key_symbols_get_keysym(symbols.get(), static_cast<xcb_keycode_t>(*keycode), 0), expected)
            << "code " << code << " keycode " << *keycode;
        ++checked;
    }
    EXPECT_GE(checked, 75);
    EXPECT_EQ(KeyMap::fromXKeycode(0), std::nullopt);
    EXPECT_EQ(KeyMap::fromQtKey(Qt::Key_Dollar), std::nullopt) << "a shifted key has no position of its own";
}

TEST(KeyMap, GlobalModifiers)
{
    EXPECT_EQ(KeyMap::globalModifiers(Qt::ControlModifier | Qt::ShiftModifier), KeyMap::control | KeyMap::shift);
    EXPECT_EQ(KeyMap::globalModifiers(Qt::MetaModifier | Qt::AltModifier), KeyMap::command | KeyMap::option);
    EXPECT_EQ(KeyMap::globalModifiers(Qt::KeypadModifier | Qt::GroupSwitchModifier), 0u);
}
