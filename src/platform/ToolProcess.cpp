#include "platform/ToolProcess.h"

#include <QProcess>
#include <QStandardPaths>

namespace ToolProcess {

Outcome run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    Outcome outcome;
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return outcome;

    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(timeoutMs))
        return outcome;
    outcome.started = true;

    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return outcome;
    }
    outcome.finished = process.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    return outcome;
}

} // namespace ToolProcess
