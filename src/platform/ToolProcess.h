#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs a system tool as a child process with an argument list (no shell) and waits for it,
// never longer than a time limit. A tool still running at the limit is killed (that one
// process, by its own handle) and reported as not finished. Blocks the calling thread for at
// most about `timeoutMs` plus a second.
namespace ToolProcess {

struct Outcome {
    bool started = false;  // false: the program could not be found or started
    bool finished = false; // ended on its own within the limit
    int exitCode = -1;
    QByteArray out; // its standard output

    bool succeeded() const { return finished && exitCode == 0; }
};

// `program` is an absolute path or a name looked up in PATH.
Outcome run(const QString& program, const QStringList& arguments, int timeoutMs);

} // namespace ToolProcess
