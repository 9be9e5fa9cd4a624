#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QProcess>

QString childRole()
{
    return qEnvironmentVariable("QUOBIX_CHILD_ROLE");
}

ChildResult runProgram(
    const QString& program, const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ChildResult result;
    if (!process.waitForStarted(10000))
        return result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

ChildResult runChildTest(
    const QString& name, const QString& role, int timeoutMs, const QList<std::pair<QString, QString>>& variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [variable, value] : variables)
        environment.insert(variable, value);
    environment.insert(QStringLiteral("QUOBIX_CHILD_ROLE"), role);
    environment.insert(QStringLiteral("QUOBIX_TEST_KEEP_HOME"), QStringLiteral("1"));
    return runProgram(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=") + name, QStringLiteral("--gtest_brief=1")}, environment, timeoutMs);
}
