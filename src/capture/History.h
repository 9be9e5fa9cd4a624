#pragma once

#include "capture/Shot.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The capture-history folder: a PNG of every finished screenshot while "hist.days" is above
// 0, named after the moment it was stored ("yyyy-MM-dd HH.mm.ss.SSS" and "@2x" or "@1x"),
// removed by age. Main thread; works synchronously on the file system and is silent about
// its failures.
namespace History {

struct Entry {
    QString path;
    QDateTime modified; // invalid when it cannot be read
};

// "Quobix/History" under Application Support. Only its owner may enter it (0700) and read its
// files (0600): the pictures show whatever was on the screen.
QString folder();
// Creates the folder with its parents and makes it 0700, also when it existed; a failure is
// silent.
void makeFolder();
// Gives the folder, when it exists, and every file in it those modes (links are left alone):
// at launch, for folders and files made with wider modes.
void secure();
// Every entry of the folder, hidden ones included, unordered; empty when unreadable.
QList<Entry> files();

// Stores `shot` as a PNG named for `now` (the current moment in the first form), then
// purges. Nothing while "hist.days" is 0 or less. Two shots stored within the same
// millisecond get consecutive milliseconds rather than one replacing the other.
void store(const Shot& shot);
void store(const Shot& shot, const QDateTime& now);

// Removes every entry older than "hist.days" days; unreadable dates count as infinitely old.
// Nothing while "hist.days" is 0 or less (the history is off). The second form takes the
// current moment from the caller.
void purge();
void purge(const QDateTime& now);

// The newest PNG of the folder (extension in any case; of equal dates the first listed), as
// shot(); nullopt when there is none or it cannot be read.
std::optional<Shot> latest();

// The first image of the file at `path`, at scale 1 when its name without the extension ends
// in "@1x" and 2 otherwise; nullopt when it cannot be read.
std::optional<Shot> shot(const QString& path);

// Removes the history's own files: regular files named the way store() names them. Folders,
// links and anything else put there stay.
void clear();

} // namespace History
