#pragma once

#include "app/hotkeys/KeyCombo.h"

#include <QString>

#include <array>
#include <optional>

// The bindable actions, in menu and settings order. The raw names are stored ("hk.<name>",
// "aio.last") and must not change. The order is also the order in which hot keys are
// registered and in which `HotActions::assign` looks for a combination to take away.
enum class HotAction {
    allInOne,
    toggleIcons,
    restoreLast,
    openHistory,
    clipboard,
    area,
    lastArea,
    screen,
    window,
    timer,
    areaCopy,
    areaSave,
    areaUpload,
    areaAnnotate,
    areaPin,
    text,
    recArea,
    recWindow,
    recScreen,
    recPause,
    recRestart,
    voice,
};

// What each action is called and which key combination runs it. Combinations are stored
// under "hk." followed by the raw name: absent means the built-in one (or none), the empty
// string means none, otherwise "keyCode:modifiers" in decimal. Main thread only.
namespace HotActions {

// All 22 actions in their fixed order.
const std::array<HotAction, 22>& all();

// The stored name, equal to the case name ("allInOne").
QString rawValue(HotAction action);
// The action of a stored name; nullopt for anything else (case matters).
std::optional<HotAction> fromRaw(const QString& raw);
// The Russian title shown in the settings.
QString title(HotAction action);

// The combination an action has on a fresh installation.
std::optional<KeyCombo> builtIn(HotAction action);
// The effective combination: the stored one, or the built-in one when nothing is stored.
// A stored value that does not hold exactly two unsigned 32-bit numbers means none.
std::optional<KeyCombo> combo(HotAction action);
// Stores `combo` (or none) for `action`, first taking the same combination away from every
// other action that has it, stored or built in. The caller re-registers the hot keys.
void assign(HotAction action, std::optional<KeyCombo> combo);

} // namespace HotActions
