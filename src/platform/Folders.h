#pragma once

#include <QString>
#include <QStringList>

// The user's standard folders, resolved the XDG way. Every path the product builds from a
// well-known folder comes from here.
namespace Folders {

// XDG Videos (user-dirs), else $HOME/Videos.
QString movies();
// XDG Pictures (user-dirs), else $HOME/Pictures.
QString pictures();
// XDG Download, else $HOME/Downloads.
QString downloads();
// $XDG_DATA_HOME, else ~/.local/share: where the product keeps its own files.
QString applicationSupport();
// $XDG_CACHE_HOME, else ~/.cache.
QString caches();
// The product's private temporary folder: $XDG_RUNTIME_DIR/Quobix, else a folder under the
// cache home; created on demand with mode 0700 (never the shared /tmp). Empty when it
// cannot be created or is not owned by this user with mode 0700.
QString temporary();

// The first of `candidates` that is an existing folder given by an absolute path, else the
// home folder: where a file dialog starts, never the working directory it would otherwise
// fall back to.
QString firstExisting(const QStringList& candidates);

// `path` with the home folder written as "~" when it lies inside it; any other path as it is.
QString forDisplay(const QString& path);

} // namespace Folders
