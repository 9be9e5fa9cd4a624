#pragma once

#include <QColor>
#include <QString>

#include <array>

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

namespace SettingsPages {

// All eleven, in sidebar order.
const std::array<SettingsPage, 11>& all();

// The sidebar and headline title.
QString title(SettingsPage page);
// The name of the sidebar tile's symbol in the icon set.
QString symbol(SettingsPage page);
// The fill of the sidebar tile.
QColor color(SettingsPage page);

} // namespace SettingsPages
