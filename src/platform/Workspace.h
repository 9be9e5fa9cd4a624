#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

// Hands files, folders and web pages to the user's own programs (xdg-open, started on its own
// with its output discarded). Main thread.
namespace Workspace {

// Takes every address instead of the desktop's programs while set (tests).
using Catcher = std::function<void(const QUrl&)>;

// Opens a web page or a file with its default program; false when nothing could take it.
bool open(const QUrl& url);
// Opens a web page with the user's browser; `failed` runs (while `context` lives) when nothing
// could take it, the opener having said so. Returns at once.
void openPage(const QUrl& url, QObject* context, std::function<void()> failed);
// Opens a folder in the file manager; false when no opener could be started.
bool openFolder(const QString& path);
// Opens a folder in the file manager; `failed` runs (while `context` lives) when nothing could
// take it, the opener having said so. Returns at once.
void openFolder(const QString& path, QObject* context, std::function<void()> failed);
// Opens a web page whose address carries a secret, without ever putting the address on a
// command line (which every local user can read): the browser is given a private page
// (mode 0600, in the user's private temporary folder) that forwards it to `url`; the page
// is deleted a minute later. False when the page could not be written or nothing took it.
bool openPrivately(const QUrl& url);
// Sets (or, with an empty one, clears) the catcher.
void setCatcher(Catcher taker);

} // namespace Workspace
