#pragma once

// The pages of the settings window, in sidebar order.
enum class SettingsPage {
    general,
    shortcuts,
    quick,
    wallpaper,
    shots,
    recording,
    annotate,
    clipboard,
    cloud,
    advanced,
    about
};
