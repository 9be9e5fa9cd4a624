#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A copy of this test executable started to run a single probe test (a test that only acts
// when its environment asks it to) in a child process. The probe reports through lines that
// start with "probe: "; everything else the child prints is gtest's own chatter.
class ProbeProcess {
public:
    // `probeTest` is the gtest name, e.g. "AppInstanceProbe.RunAsChildProcess".
    explicit ProbeProcess(const QString& probeTest);
    ~ProbeProcess();

    QProcessEnvironment& environment() { return m_environment; }
    QProcess& process() { return m_process; }

    bool start();
    // Waits until the probe has printed `line` (without the prefix), or gives up.
    bool waitForLine(const QString& line, int timeoutMs = 15'000);
    // The probe lines seen so far, prefix removed.
    QStringList lines();
    // Closes the child's standard input (probes stop serving on that) and waits for its exit.
    bool finish(int timeoutMs = 15'000);

private:
    void readLines();

    QString m_probeTest;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
};

namespace Probe {
// Prints one probe line for the parent to see.
void report(const QString& line);
// Runs an event loop until standard input reaches its end: the parent closed it or died.
void serveUntilInputEnds();
} // namespace Probe
