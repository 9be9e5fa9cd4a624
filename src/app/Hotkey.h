#pragma once

#include <functional>

// One registered global shortcut and what it runs.
struct Hotkey {
    int keyCode = 0;
    int modifiers = 0;
    std::function<void()> action;
};
