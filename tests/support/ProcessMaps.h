#pragma once

#include <QString>

// Whether a file whose path contains `part` is mapped into a process: this one, or the one of
// `pid` (a program a test started).
bool isMapped(const QString& part, qint64 pid = 0);
