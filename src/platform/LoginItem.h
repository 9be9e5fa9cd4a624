#pragma once

#include "app/base/Result.h"

#include <QString>

// Starting the application when the user logs in: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/ru.quobix.mac.desktop) that runs this program's own executable.
// Main thread only; every call touches the file system at once.
namespace LoginItem {

// The entry's path, whether or not it exists.
QString entryPath();

// On: the entry exists and is not switched off by "Hidden=true".
bool isEnabled();

// On writes the entry for `executable` (replacing any older one, a hidden one included); off
// removes it (nothing to remove is fine). A failure carries the reason in Russian.
Result<bool> setEnabled(bool on, const QString& executable);

// The command line of the entry: `executable` quoted and escaped as the Desktop Entry
// format wants an Exec value.
QString execLine(const QString& executable);

} // namespace LoginItem
