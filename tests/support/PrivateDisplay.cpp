#include "PrivateDisplay.h"

#include "ChildProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString role = QStringLiteral("private-display");

} // namespace

PrivateXServer::PrivateXServer()
{
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server.waitForStarted(10'000))
        return;
    // Xvfb picks the first free display and writes its number once it accepts clients.
    const QDeadlineTimer deadline(20'000);
    while (!server.canReadLine()) {
        if (deadline.hasExpired() || !server.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return;
    }
    const QByteArray number = server.readLine().trimmed();
    if (!number.isEmpty())
        name = QLatin1Char(':') + QString::fromLatin1(number);
}

PrivateXServer::~PrivateXServer()
{
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    if (!server.waitForFinished(5'000)) {
        server.kill();
        server.waitForFinished(5'000);
    }
}

QString PrivateXServer::errors()
{
    return QString::fromLocal8Bit(server.readAllStandardError());
}

void PrivateXServer::kill()
{
    server.kill();
    server.waitForFinished(5'000);
}

bool ranOnPrivateDisplay(int timeoutMs)
{
    if (childRole() == role)
        return false;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const QString name
        = QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name());

    PrivateXServer server;
    const QString display = server.display();
    if (display.isEmpty()) {
        ADD_FAILURE() << "Xvfb did not start: " << server.errors().toStdString();
        return true;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QUOBIX_CHILD_ROLE"), role);
    const ChildResult child = runProgram(
        QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name}, environment, timeoutMs);

    EXPECT_TRUE(child.finished) << "the test did not finish on " << display.toStdString();
    EXPECT_EQ(child.exitCode, 0) << child.out.toStdString() << child.err.toStdString();
    EXPECT_TRUE(child.out.contains("[  PASSED  ] 1 test")) << child.out.toStdString();
    return true;
}
