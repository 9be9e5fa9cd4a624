#pragma once

#include "app/base/Result.h"

#include <QString>

#include <variant>

// Unpacks tar archives (plain or compressed: xz, gzip, zstd, bzip2) that came from outside.
// Any thread; blocks until the archive is unpacked or refused.
namespace ArchiveUnpack {

// Why an archive was not unpacked. The numbers are part of failure codes shown to the user.
enum class Failure {
    unreadable = 1, // not an archive, damaged or cut short
    unsafe = 2,     // an entry that could reach outside the folder or is not a plain file
    unwritable = 3, // the folder could not be written
};

// Unpacks `archive` into the existing folder `destination`. Only folders, regular files and
// symbolic links that point inside the folder are accepted: an absolute path, a ".." step, a
// link that leads outside, a hard link, a device, a pipe, a socket or a setuid/setgid bit
// refuses the whole archive, and no entry is ever written outside `destination`. Files get
// their permission bits (at most 0777), never an owner. What was written before a failure
// stays: the caller removes `destination`.
Result<std::monostate, Failure> unpack(const QString& archive, const QString& destination);

} // namespace ArchiveUnpack
