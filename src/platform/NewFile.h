#pragma once

#include <QString>

#include <optional>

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

// Takes `path` for a writer that may delete it on failure: an empty regular file (reserved
// earlier, by reserve) or a new one created here. Anything else is refused untouched. The
// Russian reason on refusal, nothing on success.
std::optional<QString> claim(const QString& path);

// Gives the file `from` the name `to` where nothing exists yet, never replacing what is there
// (a hard link then the old name removed; a rename after a last look where the file system
// has no hard links). The Russian reason on failure, with `from` left as it was.
std::optional<QString> moveToNew(const QString& from, const QString& to);

// A short Russian reason for a file-system errno.
QString reasonForErrno(int code);

} // namespace NewFile
