#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

// Hands files, folders and web pages to the user's own programs: xdg-open, with its output
// discarded, watched until it says whether anything took the address. Every call returns at
// once; `failed` runs (while `context` lives) when the opener is missing or says that nothing
// could take the address. An opener that stays as long as the program it started is no
// failure. Main thread.
namespace Workspace {

// Takes every address instead of the desktop's programs while set (tests).
using Catcher = std::function<void(const QUrl&)>;

// Opens a web page (in the user's browser) or a file with its default program.
void open(const QUrl& url, QObject* context, std::function<void()> failed);
// Opens a folder in the file manager.
void openFolder(const QString& path, QObject* context, std::function<void()> failed);
// Opens a web page whose address carries a secret, without ever putting the address on a
// command line (which every local user can read): the browser is given a private page
// (mode 0600, in the user's private temporary folder) that forwards it to `url`; the page
// is deleted a minute later. `failed` also runs when the page could not be written.
void openPrivately(const QUrl& url, QObject* context, std::function<void()> failed);
// Sets (or, with an empty one, clears) the catcher.
void setCatcher(Catcher taker);

} // namespace Workspace
