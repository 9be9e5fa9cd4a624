#pragma once

#include <QByteArray>
#include <QString>

// The files of the clipboard history: a folder only its owner may enter (0700) holding
// files only its owner may read (0600), each written whole or not at all.
namespace ClipFiles {

// "Quobix/Clipboard" in the data home.
QString folder();
// Creates the folder with its parents and makes it 0700, also when it existed. False when
// it is not there afterwards.
bool ensureFolder(const QString& folder);
// Writes `bytes` to `path` through a temporary file that replaces it (mode 0600).
bool writeWhole(const QString& path, const QByteArray& bytes);
// Copies the file `from` to `to` the same way, creating the folder of `to` (0700).
bool copyWhole(const QString& from, const QString& to);

} // namespace ClipFiles
