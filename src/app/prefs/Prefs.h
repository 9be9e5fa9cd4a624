#pragma once

#include <QString>

// Registration of the non-recording defaults and the screenshot folder.
namespace Prefs {

// Registers every default but the recording ones; never overwrites stored values.
// (RecSettings::registerDefaults() calls it after its own.)
void registerDefaults();

// "rec.folder" when it holds an absolute path, else Pictures/Quobix. Not created here.
QString shotFolder();

// Sets how the application shows itself from "app.dock": with a taskbar entry and activated,
// or as a tray-only accessory without activation.
void applyDockPolicy();

} // namespace Prefs
