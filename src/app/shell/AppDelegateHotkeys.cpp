// Global shortcuts of the application delegate.
#include "app/shell/AppDelegate.h"

#include "app/shell/MenuItemText.h"

#include <QAction>

void AppDelegate::applyHotkeys()
{
    dropHotkeys();
    const QPointer<AppDelegate> self(this);
    std::map<HotAction, KeyCombo> bound;
    for (HotAction action : HotActions::all()) {
        const std::optional<KeyCombo> combo = HotActions::combo(action);
        if (!combo)
            continue;
        Hotkey hotkey(combo->keyCode, combo->modifiers, [self, action] {
            if (self)
                self->run(action);
        });
        if (hotkey.isRegistered())
            bound[action] = *combo;
        hotkeys.push_back(std::move(hotkey));
    }
    // A combination that could not be had is left out of the menu: it would never fire.
    for (const auto& [action, item] : hotItems) {
        if (!item)
            continue;
        const auto it = bound.find(action);
        const bool shown = it != bound.end() && !it->second.menuKey().isEmpty();
        MenuItemText::setEquivalent(item, shown ? it->second.display() : QString());
    }
}

void AppDelegate::dropHotkeys()
{
    for (Hotkey& hotkey : hotkeys)
        hotkey.unregister();
    hotkeys.clear();
}
