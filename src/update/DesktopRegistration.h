#pragma once

#include <QString>

// What the desktop knows about an install: the desktop entry (launcher, quobix: links, the
// menu's actions), the session-bus activation file and the icons, copied from the install's
// "share" folder into the user's data home with every "Exec=" naming the install's program by
// its absolute path, plus the application mark drawn as a 256-px icon when the install brings
// none. A new version brings its own copies; they are written only where they differ, so a
// launch without changes writes nothing. Main thread (the icon is drawn).
namespace DesktopRegistration {

// The file under `share` of `install` for `relative` ("applications/ru.quobix.mac.desktop"),
// as it must stand in the data home.
QByteArray registered(const QString& install, const QString& relative);

// Brings every registered file up to date; the names of the files it wrote.
QStringList refresh(const QString& install);

} // namespace DesktopRegistration
