#include "platform/DetachedProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>

namespace {

bool runsWithTag(qint64 pid, const QString& tag)
{
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!commandLine.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> arguments = commandLine.readAll().split('\0');
    return arguments.contains(tag.toUtf8());
}

bool exists(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

namespace DetachedProcess {

std::optional<qint64> start(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0)
        return std::nullopt;
    return pid;
}

bool stop(qint64 pid, const QString& tag)
{
    if (pid <= 0 || !runsWithTag(pid, tag))
        return false;
    if (::kill(pid_t(pid), SIGTERM) != 0)
        return false;
    QDeadlineTimer deadline(1000);
    while (exists(pid) && runsWithTag(pid, tag) && !deadline.hasExpired())
        QThread::msleep(10);
    return true;
}

} // namespace DetachedProcess
