#pragma once

#include <QString>

// Reserves output names: a file is created only where nothing exists yet, in one step
// (O_CREAT | O_EXCL), so two writers never pick the same name and no existing file is ever
// opened for writing.
namespace NewFile {

struct Reservation {
    enum class Outcome { created, exists, failed };
    Outcome outcome = Outcome::failed;
    // For `failed`: a short Russian reason ("нет такой папки", …).
    QString reason;
};

Reservation reserve(const QString& path);

// A short Russian reason for a file-system errno.
QString reasonForErrno(int code);

} // namespace NewFile
