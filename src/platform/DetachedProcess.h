#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Programs that outlive this one: started in their own session, with standard input, output
// and error on the null device, never waited for. Any thread.
namespace DetachedProcess {

// Starts `program` (an absolute path) with `arguments`; its process id, or none when it could
// not be started.
std::optional<qint64> start(const QString& program, const QStringList& arguments);

// Ends a process that this program started, by its id: only while its command line still
// holds the argument `tag` (so a reused id is never hit). Waits up to a second for it to go.
// False when no such process runs (any more).
bool stop(qint64 pid, const QString& tag);

} // namespace DetachedProcess
