#include "platform/QuitSignals.h"

#include "platform/probe/ProbeProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString probeTest = QStringLiteral("QuitSignalsProbe.RunAsChildProcess");

// An application in a child process that has installed QuitSignals and writes a marker file
// when it quits in order.
class QuittingProbe : public ProbeProcess {
public:
    QuittingProbe(const QTemporaryDir& scratch, bool blockFirst)
        : ProbeProcess(probeTest)
    {
        environment().insert(QStringLiteral("QUOBIX_QUIT_PROBE_MARKER"), marker(scratch));
        environment().insert(QStringLiteral("TMPDIR"), scratch.path());
        if (blockFirst)
            environment().insert(QStringLiteral("QUOBIX_QUIT_PROBE_BLOCK"), QStringLiteral("1"));
    }
    static QString marker(const QTemporaryDir& scratch) { return scratch.filePath(QStringLiteral("quit-marker")); }
    pid_t pid() { return pid_t(process().processId()); }
};

// Whether `signal` still waits for the main thread of `pid` (thread-directed signals only).
bool pendingOnMainThread(pid_t pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigPnd:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

// Waits until the main thread of `pid` sits in read(0, …).
bool blockedReadingInput(pid_t pid)
{
    const QByteArray reading = QByteArray::number(SYS_read) + " 0x0 ";
    const QDeadlineTimer deadline(10'000);
    while (!deadline.hasExpired()) {
        QFile syscall(QStringLiteral("/proc/%1/task/%1/syscall").arg(pid));
        if (syscall.open(QIODevice::ReadOnly) && syscall.readAll().startsWith(reading))
            return true;
        QThread::msleep(5);
    }
    return false;
}

class QuitSignalsTest : public testing::TestWithParam<int> {};

TEST_P(QuitSignalsTest, SignalQuitsTheApplicationInOrder)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QuittingProbe app(scratch, false);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLine(QStringLiteral("ready")));

    ASSERT_EQ(::kill(app.pid(), GetParam()), 0);
    ASSERT_TRUE(app.process().waitForFinished(15'000));
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_TRUE(QFile::exists(QuittingProbe::marker(scratch)));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalsTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
    [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// A signal that lands while the main thread waits in a system call neither breaks that call
// (it resumes instead of failing with EINTR) nor gets lost: the quit follows once the thread is
// back in its event loop.
TEST(QuitSignals, SignalDuringABlockingCallIsKeptForTheEventLoop)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QuittingProbe app(scratch, true);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLine(QStringLiteral("ready")));

    // Aimed at the main thread once it is blocked reading its standard input.
    ASSERT_TRUE(blockedReadingInput(app.pid()));
    ASSERT_EQ(::syscall(SYS_tgkill, app.pid(), app.pid(), SIGTERM), 0);
    const QDeadlineTimer deadline(10'000);
    while (pendingOnMainThread(app.pid(), SIGTERM) && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_FALSE(pendingOnMainThread(app.pid(), SIGTERM));
    EXPECT_EQ(app.lines().join(u'|').toStdString(), "ready") << "the read should still be waiting";

    app.process().write("go\n");
    ASSERT_TRUE(app.process().waitForFinished(15'000));
    EXPECT_EQ(app.lines().join(u'|').toStdString(), "ready|read 3");
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_TRUE(QFile::exists(QuittingProbe::marker(scratch)));
}

} // namespace

// The application a QuitSignals test starts in a child process; nothing in a normal test run.
TEST(QuitSignalsProbe, RunAsChildProcess)
{
    const QString marker = qEnvironmentVariable("QUOBIX_QUIT_PROBE_MARKER");
    if (marker.isEmpty())
        GTEST_SKIP() << "only the QuitSignals tests start this, in a child process";

    QuitSignals::install();
    QuitSignals::install(); // a second call changes nothing
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [marker] {
        QFile file(marker);
        if (file.open(QIODevice::WriteOnly))
            file.write("quit in order");
    });
    Probe::report(QStringLiteral("ready"));

    if (qEnvironmentVariableIsSet("QUOBIX_QUIT_PROBE_BLOCK")) {
        char buffer[16];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        Probe::report(count < 0 ? QStringLiteral("read failed: %1").arg(errno) : QStringLiteral("read %1").arg(count));
    }
    EXPECT_EQ(QCoreApplication::exec(), 0);
}
