#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The temporary copies of shots: one `shot-XXXXXX` folder each inside the private temporary
// folder (which usually lives in memory, so copies must not pile up), and who still uses them.
// A copy stays while at least one holder holds it (the clipboard while it offers it, a card
// or a pin while it shows it, a clipboard-history record that points to it); the last release
// removes its folder, unless the copy was handed to another program by a drag: that one stays
// until quit. Copies nobody held go at quit, and every `shot-*` folder left by an earlier run
// goes at launch; the temporary folder's other files are never touched.
namespace ShotCopies {

// Writes `data` as `fileName` into a fresh folder of its own, so that no later shot of the same
// name replaces a file something still points to. None when the temporary folder or the file
// cannot be made (nothing is left behind then). Any thread; the copy starts unheld.
std::optional<QString> write(const QByteArray& data, const QString& fileName);

// Counts one more holder of the copy `file` (a path write() returned). Main thread.
void hold(const QString& file);
// Counts one holder less; the copy's folder is removed when none is left. A file that is not
// a held copy is left alone. Main thread.
void release(const QString& file);
// The copies held now, each once. Main thread.
QStringList held();

// Keeps the copy `file` until quit, whoever holds or releases it: it was handed to another
// program by a drag, and the program may read it long after the drop (a chat's send dialog, a
// browser's upload, a file manager copying in the background). Main thread.
void keepUntilQuit(const QString& file);

// Removes every shot copy in the temporary folder, held or not: at launch and at quit.
void removeAll();

} // namespace ShotCopies
