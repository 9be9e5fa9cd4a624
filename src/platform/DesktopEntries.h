#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include <optional>

// The installed desktop entries (applications/ under $XDG_DATA_HOME and $XDG_DATA_DIRS; the
// first folder wins for an id), read again whenever one of those folders changed.
namespace DesktopEntries {

struct Entry {
    QString id;   // file name without ".desktop", subfolders joined by "-"
    QString name; // Name[ru], else Name; may be empty
    QString icon; // Icon=: a theme icon name or an absolute path; may be empty
};

// The entry of desktop-file id `id` ("org.gnome.TextEditor"; a trailing ".desktop" and a
// leading path are ignored).
std::optional<Entry> byId(const QString& id);

// Every entry meant for menus (NoDisplay ones left out), by name, letter case aside.
QList<Entry> all();

// The entry that belongs to a window of WM_CLASS (`instance`, `className`): StartupWMClass
// equal to either, else an id equal to either, else an id whose last dotted part is equal
// to either; letter case aside.
std::optional<Entry> byWindowClass(const QString& instance, const QString& className);

// The picture an entry's Icon= names: the file at an absolute path, else the icon theme's of
// that name; null when there is none. Main thread only.
QIcon iconOf(const QString& iconValue);

} // namespace DesktopEntries
