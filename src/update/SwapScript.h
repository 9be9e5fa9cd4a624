#pragma once

#include <QString>

#include <optional>

// The small shell script that puts a staged version in place once Quobix has quit. It runs
// detached, outlives the application, and is the only thing that renames the install.
namespace SwapScript {

// The script's name ($0); also how a waiting script is told from other processes.
inline constexpr char name[] = "quobix-update";

// The script, run by "/bin/sh -c" with the parameters
//   $1 the id of the process to wait for, $2 the install folder, $3 the staged copy,
//   $4 the old version's temporary name, $5 "1" to start the new version afterwards.
// It waits for the process to end, takes a lock beside the install (one swap at a time), and
// renames the install to $4 and the staged copy to $2 (renames on one file system, so the
// install is never half written); when both renames worked the old version is removed, else
// the old version is renamed back whenever nothing stands at $2. It then deletes the lock file
// and lets the lock go (a script that waited on the deleted file takes a fresh one), and, when
// asked, starts "$2/bin/quobix" in a session of its own, which holds no lock.
QString text();

// Starts the script for the install at `install` waiting for process `pid`; the script's
// process id, or none when it could not be started.
std::optional<qint64> start(qint64 pid, const QString& install, bool relaunch);

} // namespace SwapScript
