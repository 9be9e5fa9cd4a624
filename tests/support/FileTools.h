#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Writes `data` to `path` (creating its folder) and, when given, backdates its
// modification time. False when any step failed.
bool writeFile(const QString& path, const QByteArray& data = {}, const QDateTime& modified = {});
