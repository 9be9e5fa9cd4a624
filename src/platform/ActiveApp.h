#pragma once

#include <QString>

#include <optional>

// The program of the window in front (_NET_ACTIVE_WINDOW): its desktop-file id, taken from
// the window's _GTK_APPLICATION_ID or _KDE_NET_WM_DESKTOP_FILE, else its WM_CLASS matched to
// an installed desktop entry; and that entry's Russian name (Name[ru], else Name). Main
// thread only; asks the X server a few short questions.
struct ActiveApp {
    std::optional<QString> id;
    std::optional<QString> name;

    // None when no window is active (or there is no X server).
    static std::optional<ActiveApp> current();
};
