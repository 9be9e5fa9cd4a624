/*
 * Carries a line protocol between a test and a child copy of the same executable. In the child,
 * report() writes prefixed lines to standard output; in the parent, readLines() picks them out for
 * waitForLine() and lines(). finish() closes the child's input, which ends serveUntilInputEnds()
 * there.
 */
#include "platform/probe/ProbeProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

const QByteArray prefix = "probe: ";

} // namespace

ProbeProcess::ProbeProcess(const QString& probeTest)
    : m_probeTest(probeTest)
    , m_environment(QProcessEnvironment::systemEnvironment())
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

ProbeProcess::~ProbeProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ProbeProcess::start()
{
    // Taken over here, so changes made through environment() must come before start().
    m_process.setProcessEnvironment(m_environment);
    m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + m_probeTest});
    return m_process.waitForStarted(10'000);
}

void ProbeProcess::readLines()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    // An unfinished line stays in m_pending: "probe: rea" waits until "dy" and a newline complete
    // it as "ready".
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (line.startsWith(prefix))
            m_lines.append(QString::fromUtf8(line.mid(prefix.size())));
    }
}

bool ProbeProcess::waitForLine(const QString& line, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        readLines();
        if (m_lines.contains(line))
            return true;
        if (deadline.hasExpired())
            return false;
        if (m_process.state() == QProcess::NotRunning) {
            // Output may have come in between the read above and the exit.
            readLines();
            return m_lines.contains(line);
        }
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

QStringList ProbeProcess::lines()
{
    readLines();
    return m_lines;
}

bool ProbeProcess::finish(int timeoutMs)
{
    m_process.closeWriteChannel();
    // waitForFinished() returns false for a process that has already exited, so the state is
    // checked first.
    const bool finished = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    readLines();
    return finished;
}

namespace Probe {

void report(const QString& line)
{
    const QByteArray bytes = prefix + line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Output to a pipe is block-buffered, so without the flush the parent could wait for a line
    // still held here.
    std::fflush(stdout);
}

void serveUntilInputEnds()
{
    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char buffer[256];
        // End of input (0) and a read error (-1) both stop the loop; bytes received are discarded.
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            loop.quit();
    });
    // A parent that hangs must not leave its probes behind for good.
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace Probe
