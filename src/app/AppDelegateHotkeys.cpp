// Global shortcuts of the application delegate.
#include "app/AppDelegate.h"

void AppDelegate::applyHotkeys()
{
    // Shortcuts are bound once global hot keys are part of this build; until then none is
    // registered, and `hotkeys` stays empty.
    hotkeys.clear();
}

void AppDelegate::dropHotkeys()
{
    hotkeys.clear();
}
