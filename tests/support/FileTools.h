#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Writes `data` to `path` (creating its folder) and, when given, backdates its
// modification time. False when any step failed.
bool writeFile(const QString& path, const QByteArray& data = {}, const QDateTime& modified = {});

// Every path below `root` (hidden and special files too), relative to it, sorted.
QStringList treeOf(const QString& root);
