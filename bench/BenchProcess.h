#pragma once

// Helpers for the benchmarks that put our media engine beside the ffmpeg program.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <chrono>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    long peakKiB = 0;
    QByteArray err; // with `captureErr`
};

// Runs a program to its end and measures it alone (wait4 gives this child's own rusage;
// a child's peak counts its parent's at the fork, so run it while this process is small).
inline ChildRun runMeasured(const QStringList& arguments, bool captureErr = false)
{
    QList<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes.append(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureErr && pipe(pipeFds) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ChildRun run;
    if (pipeFds[1] >= 0)
        close(pipeFds[1]);
    if (spawned != 0)
        return run;
    if (pipeFds[0] >= 0) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            run.err.append(buffer, qsizetype(n));
        close(pipeFds[0]);
    }
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakKiB = usage.ru_maxrss;
    return run;
}

// This process's own peak resident memory (VmHWM), children left out.
inline long ownPeakKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// The "All:" figure of ffmpeg's ssim filter between `reference` (after `referenceFilter`) and
// `candidate`; -1 when it could not be measured.
inline double ssimOf(const QString& reference, const QString& referenceFilter, const QString& candidate)
{
    const ChildRun run = runMeasured(
        {"ffmpeg", "-hide_banner", "-i", reference, "-i", candidate, "-lavfi",
            "[0:v]" + referenceFilter + ",format=rgb24[a];[1:v]format=rgb24[b];[a][b]ssim", "-f", "null", "-"},
        true);
    const QRegularExpressionMatch all = QRegularExpression("All:([0-9.]+)").match(QString::fromUtf8(run.err));
    return all.hasMatch() ? all.captured(1).toDouble() : -1;
}
