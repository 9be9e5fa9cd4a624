#pragma once

#include <QString>
#include <QUrl>

// Hands files, folders and web pages to the user's own programs (xdg-open).
namespace Workspace {

// Opens a web page or a file with its default program; false when nothing could take it.
bool open(const QUrl& url);
// Opens a folder in the file manager.
bool openFolder(const QString& path);

} // namespace Workspace
