#include "platform/x11/GlobalHotkeysXcb.h"

#include "platform/KeyMap.h"
#include "platform/x11/XcbReply.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a field `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

using KeySymbols = std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)>;

// Which of Mod1…Mod5 carry Alt, Super and Num Lock on this server.
struct ModifierMasks {
    std::uint16_t alt = XCB_MOD_MASK_1;
    std::uint16_t super = XCB_MOD_MASK_4;
    std::uint16_t numLock = XCB_MOD_MASK_2;
};

// Read from the server's modifier mapping; the usual places where it does not say.
ModifierMasks modifierMasks(xcb_connection_t* c)
{
    ModifierMasks masks;
    const auto mapping = xcbReply(xcb_get_modifier_mapping_reply, c, xcb_get_modifier_mapping(c));
    KeySymbols symbols(xcb_key_symbols_alloc(c), &xcb_key_symbols_free);
    if (!mapping || !symbols)
        return masks;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    bool haveAlt = false, haveSuper = false, haveNumLock = false;
    // Shift, Lock and Control (the first three) are fixed by the protocol.
    for (int modifier = 3; modifier < 8; ++modifier) {
        const auto mask = static_cast<std::uint16_t>(1u << modifier);
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            if (keycode == 0)
                continue;
            for (int column = 0; column < 4; ++column) {
                switch (xcb_key_symbols_get_keysym(symbols.get(), keycode, column)) {
                case XK_Num_Lock:
                    if (!haveNumLock)
                        masks.numLock = mask;
                    haveNumLock = true;
                    break;
                case XK_Super_L:
                case XK_Super_R:
                    if (!haveSuper)
                        masks.super = mask;
                    haveSuper = true;
                    break;
                case XK_Alt_L:
                case XK_Alt_R:
                case XK_Meta_L:
                case XK_Meta_R:
                    if (!haveAlt)
                        masks.alt = mask;
                    haveAlt = true;
                    break;
                default:
                    break;
                }
            }
        }
    }
    return masks;
}

// Asks the server to repeat a held key's press without sending a release before each
// repeat. True when the server agreed.
bool askDetectableAutoRepeat(xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return false;
    const auto use = xcbReply(
        xcb_xkb_use_extension_reply, c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION));
    if (!use || !use->supported)
        return false;
    constexpr std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    const auto flags = xcbReply(
        xcb_xkb_per_client_flags_reply, c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0));
    return flags && (flags->value & flag);
}

} // namespace

struct GlobalHotkeysXcb::Impl {
    struct Grab {
        xcb_keycode_t keycode = 0;
        std::uint16_t required = 0;        // the modifiers that must be down
        std::uint16_t relevant = 0;        // the modifiers that are compared (lock keys are not)
        std::vector<std::uint16_t> states; // every state grabbed
    };

    std::shared_ptr<XEventListenerXcb> listener;
    PressHandler onPress;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    std::optional<XEventListenerXcb::HandlerId> handler;

    mutable std::mutex mutex;
    std::map<std::uint32_t, Grab> grabs;
    std::set<xcb_keycode_t> down; // grabbed keys pressed and not yet released

    void handle(const xcb_generic_event_t& event, Clock::time_point at);
    std::optional<std::uint32_t> matchLocked(std::uint32_t keycode, std::uint32_t state) const;
    void release(const Grab& grab) const;
};

std::unique_ptr<GlobalHotkeysBackend> GlobalHotkeysBackend::create(PressHandler onPress)
{
    return std::make_unique<GlobalHotkeysXcb>(XEventListenerXcb::shared(), std::move(onPress));
}

GlobalHotkeysXcb::GlobalHotkeysXcb(std::shared_ptr<XEventListenerXcb> listener, PressHandler onPress)
    : d(std::make_unique<Impl>())
{
    d->listener = std::move(listener);
    d->onPress = std::move(onPress);
    if (!d->listener->isConnected())
        return;
    d->c = d->listener->connection();
    d->root = d->listener->root();
    // Every X server in use has XKB. One without it would send a held key as release and
    // press pairs, each of which would fire again.
    askDetectableAutoRepeat(d->c);
    d->handler = d->listener->add(
        [impl = d.get()](const xcb_generic_event_t& event, Clock::time_point at) { impl->handle(event, at); });
    d->listener->wake();
}

GlobalHotkeysXcb::~GlobalHotkeysXcb()
{
    if (!d->handler)
        return;
    d->listener->remove(*d->handler);
    const std::lock_guard lock(d->mutex);
    for (const auto& [id, grab] : d->grabs)
        d->release(grab);
    xcb_flush(d->c);
    d->listener->wake();
}

bool GlobalHotkeysXcb::isConnected() const
{
    return d->handler && d->listener->isConnected();
}

bool GlobalHotkeysXcb::grab(std::uint32_t id, std::uint32_t keycode, std::uint32_t modifiers)
{
    ungrab(id);
    if (!isConnected() || keycode > 255)
        return false;
    const ModifierMasks masks = modifierMasks(d->c);
    Impl::Grab grab;
    grab.keycode = static_cast<xcb_keycode_t>(keycode);
    if (modifiers & KeyMap::control)
        grab.required |= XCB_MOD_MASK_CONTROL;
    if (modifiers & KeyMap::option)
        grab.required |= masks.alt;
    if (modifiers & KeyMap::shift)
        grab.required |= XCB_MOD_MASK_SHIFT;
    if (modifiers & KeyMap::command)
        grab.required |= masks.super;
    grab.relevant = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | masks.alt | masks.super;
    for (std::uint16_t locks : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), masks.numLock,
             std::uint16_t(XCB_MOD_MASK_LOCK | masks.numLock)}) {
        const auto state = static_cast<std::uint16_t>(grab.required | locks);
        if (std::find(grab.states.begin(), grab.states.end(), state) == grab.states.end())
            grab.states.push_back(state);
    }

    {
        // X lets a client grab the same combination twice; an earlier registration keeps it.
        const std::lock_guard lock(d->mutex);
        for (const auto& [other, held] : d->grabs) {
            if (held.keycode == grab.keycode && held.required == grab.required)
                return false;
        }
    }

    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t state : grab.states)
        cookies.push_back(
            xcb_grab_key_checked(d->c, 0, d->root, state, grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    std::vector<std::uint16_t> taken;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        // BadAccess: another client holds this combination.
        if (xcbSucceeded(d->c, cookies[i]))
            taken.push_back(grab.states[i]);
        else
            refused = true;
    }
    if (refused) {
        for (std::uint16_t state : taken)
            xcb_ungrab_key(d->c, grab.keycode, d->root, state);
        xcb_flush(d->c);
        d->listener->wake();
        return false;
    }
    {
        const std::lock_guard lock(d->mutex);
        d->grabs[id] = std::move(grab);
    }
    d->listener->wake();
    return true;
}

void GlobalHotkeysXcb::ungrab(std::uint32_t id)
{
    Impl::Grab grab;
    {
        const std::lock_guard lock(d->mutex);
        const auto it = d->grabs.find(id);
        if (it == d->grabs.end())
            return;
        grab = std::move(it->second);
        d->grabs.erase(it);
        d->down.erase(grab.keycode);
    }
    d->release(grab);
    xcb_flush(d->c);
    d->listener->wake();
}

std::optional<std::uint32_t> GlobalHotkeysXcb::match(std::uint32_t keycode, std::uint32_t state) const
{
    const std::lock_guard lock(d->mutex);
    return d->matchLocked(keycode, state);
}

std::optional<std::uint32_t> GlobalHotkeysXcb::Impl::matchLocked(std::uint32_t keycode, std::uint32_t state) const
{
    for (const auto& [id, grab] : grabs) {
        if (grab.keycode == keycode && (state & grab.relevant) == grab.required)
            return id;
    }
    return std::nullopt;
}

void GlobalHotkeysXcb::Impl::release(const Grab& grab) const
{
    for (std::uint16_t state : grab.states)
        xcb_ungrab_key(c, grab.keycode, root, state);
}

void GlobalHotkeysXcb::Impl::handle(const xcb_generic_event_t& event, Clock::time_point at)
{
    switch (event.response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(&event);
        std::optional<std::uint32_t> id;
        {
            const std::lock_guard lock(mutex);
            // Already down: the server repeats a held key.
            if (down.count(press->detail))
                return;
            id = matchLocked(press->detail, press->state);
            if (!id)
                return;
            down.insert(press->detail);
        }
        onPress(*id, at);
        break;
    }
    case XCB_KEY_RELEASE: {
        const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(&event);
        const std::lock_guard lock(mutex);
        down.erase(release->detail);
        break;
    }
    default:
        break;
    }
}
