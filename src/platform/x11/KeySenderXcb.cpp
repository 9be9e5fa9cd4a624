#include "platform/KeySender.h"

#include "platform/KeyMap.h"
#include "platform/x11/QtXcb.h"
#include "platform/x11/XcbReply.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <vector>

namespace {

// The evdev codes of the left Ctrl and Shift keys, 8 higher in X.
constexpr xcb_keycode_t leftControl = 29 + 8;
constexpr xcb_keycode_t leftShift = 42 + 8;
// Indexes of the Shift and Control modifiers in the server's modifier map.
constexpr int shiftIndex = 0;
constexpr int controlIndex = 2;
// Key positions of V and Insert.
constexpr std::uint32_t keyV = 9;
constexpr std::uint32_t keyInsert = 114;

// The keycodes of every modifier (eight rows of the server's map), row by row.
std::vector<std::vector<xcb_keycode_t>> modifierKeys(xcb_connection_t* c)
{
    std::vector<std::vector<xcb_keycode_t>> rows(8);
    const auto reply = xcbReply(xcb_get_modifier_mapping_reply, c, xcb_get_modifier_mapping(c));
    if (!reply)
        return rows;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perRow = reply->keycodes_per_modifier;
    for (int row = 0; row < 8; ++row) {
        for (int i = 0; i < perRow; ++i) {
            if (const xcb_keycode_t code = codes[row * perRow + i])
                rows[row].push_back(code);
        }
    }
    return rows;
}

// The modifier keys down now; Caps Lock's and Num Lock's rows are locks, not held keys.
std::vector<xcb_keycode_t> heldModifierKeys(xcb_connection_t* c)
{
    std::vector<xcb_keycode_t> held;
    const auto keymap = xcbReply(xcb_query_keymap_reply, c, xcb_query_keymap(c));
    if (!keymap)
        return held;
    const std::vector<std::vector<xcb_keycode_t>> rows = modifierKeys(c);
    for (int row = 0; row < 8; ++row) {
        if (row == 1) // Lock
            continue;
        for (const xcb_keycode_t code : rows[row]) {
            if (keymap->keys[code / 8] & (1 << (code % 8)))
                held.push_back(code);
        }
    }
    return held;
}

void fake(xcb_connection_t* c, uint8_t type, xcb_keycode_t code)
{
    xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

} // namespace

namespace KeySender {

bool isAvailable()
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c)
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_test_id);
    return extension && extension->present;
}

bool modifiersHeld()
{
    xcb_connection_t* c = QtXcb::connection();
    return c && !heldModifierKeys(c).empty();
}

bool pressPaste(PasteKey key)
{
    xcb_connection_t* c = QtXcb::connection();
    const std::optional<std::uint32_t> target = KeyMap::xKeycode(key == PasteKey::shiftInsert ? keyInsert : keyV);
    if (!c || !isAvailable() || !target)
        return false;
    for (const xcb_keycode_t code : heldModifierKeys(c))
        fake(c, XCB_KEY_RELEASE, code);
    const std::vector<std::vector<xcb_keycode_t>> rows = modifierKeys(c);
    const xcb_keycode_t control = rows[controlIndex].empty() ? leftControl : rows[controlIndex].front();
    const xcb_keycode_t shift = rows[shiftIndex].empty() ? leftShift : rows[shiftIndex].front();
    std::vector<xcb_keycode_t> modifiers;
    if (key != PasteKey::shiftInsert)
        modifiers.push_back(control);
    if (key != PasteKey::controlV)
        modifiers.push_back(shift);
    for (const xcb_keycode_t code : modifiers)
        fake(c, XCB_KEY_PRESS, code);
    fake(c, XCB_KEY_PRESS, xcb_keycode_t(*target));
    fake(c, XCB_KEY_RELEASE, xcb_keycode_t(*target));
    for (auto code = modifiers.rbegin(); code != modifiers.rend(); ++code)
        fake(c, XCB_KEY_RELEASE, *code);
    xcb_flush(c);
    return true;
}

} // namespace KeySender
