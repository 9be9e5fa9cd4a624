#pragma once

#include "capture/Shot.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The capture-history folder: a PNG of every finished screenshot while "hist.days" is above
// 0, removed by age. Main thread; works synchronously on the file system and is silent about
// its failures.
namespace History {

struct Entry {
    QString path;
    QDateTime modified; // invalid when it cannot be read
};

// "Quobix/History" under Application Support.
QString folder();
// Every entry of the folder, hidden ones included, unordered; empty when unreadable.
QList<Entry> files();
// Removes every entry older than "hist.days" days; unreadable dates count as infinitely old.
void purge();
// The same with an explicit moment, for callers that already hold one.
void purge(const QDateTime& now);
// The newest PNG of the folder (extension in any case; of equal dates the first listed),
// at scale 1 when its name ends in "@1x" and 2 otherwise; nullopt when there is none or
// it cannot be read.
std::optional<Shot> latest();

} // namespace History
