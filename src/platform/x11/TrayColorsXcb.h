#pragma once

#include <QColor>

#include <optional>

namespace TrayColorsXcb {

// The foreground colour the tray host asks its icons to use (_NET_SYSTEM_TRAY_COLORS on the
// owner of the tray selection), when a host runs and offers one.
std::optional<QColor> foreground();

} // namespace TrayColorsXcb
