#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Hands files, folders and web pages to the user's programs; when nothing takes one (no file
// manager, no browser, no program for the file, no opener at all), a notice says what did not
// open and gives its path or address, so the user can get there another way. Each call
// returns at once; the notice comes once the opener has said it failed. Main thread only.
namespace Opener {

// Shows `paths` selected in the file manager. `lead` goes before the notice (what the user
// was told with the reveal, which the notice replaces).
void reveal(const QStringList& paths, const QString& lead = {});
// Opens a file or a web page with its program. The notice gives `shown` when it is set (an
// address without the secret the opened one carries), else `url`.
void open(const QUrl& url, const QUrl& shown = {});
// Opens a web page whose address carries a secret (Workspace::openPrivately); the notice gives
// `shown`.
void openPrivately(const QUrl& url, const QUrl& shown);

// The notice when the file manager could not show `path` (a file, or a folder shown in its
// parent).
QString notRevealedText(const QString& path);
// The notice when nothing opened `url`: a file, a web page or another link.
QString notOpenedText(const QUrl& url);

} // namespace Opener
