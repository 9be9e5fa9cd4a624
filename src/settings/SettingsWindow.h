#pragma once

#include "settings/SettingsPage.h"

#include <QObject>

#include <functional>
#include <optional>

// The settings window, built on first use.
class SettingsWindow : public QObject {
    Q_OBJECT
public:
    // What the window asks of the application; each does nothing until the shell sets it.
    struct Actions {
        std::function<void()> hotkeysChanged = [] {};
        std::function<void(bool)> suspendHotkeys = [](bool) {};
        std::function<void()> menuIconChanged = [] {};
        std::function<void()> signIn = [] {};
        std::function<void()> signOut = [] {};
    };

    SettingsWindow() = default;

    // Opens on `page` (the current page when none), floating above other windows when
    // `onTop`, and activates the application.
    virtual void show(std::optional<SettingsPage> page, bool onTop)
    {
        (void)page;
        (void)onTop;
    }

    virtual void setActions(Actions replacement) { actions = std::move(replacement); }
    Actions actions;
};
