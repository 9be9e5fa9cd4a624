#include "support/SoundServerOutage.h"

#include "support/ChildProcess.h"

#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

SoundServerOutage::SoundServerOutage()
    : desktop(qEnvironmentVariable("QUOBIX_DESKTOP_ROOT"))
{
    QFile pidFile(qEnvironmentVariable("PULSE_RUNTIME_PATH") + QStringLiteral("/pid"));
    if (pidFile.open(QIODevice::ReadOnly))
        pid = pidFile.readAll().trimmed().toInt();
}

SoundServerOutage::~SoundServerOutage()
{
    if (!killed || desktop.isEmpty())
        return;
    // The desktop starts its server again, with the default output and input it had.
    QFile(desktop + QStringLiteral("/pulse-restart")).open(QIODevice::WriteOnly);
    // It names the server once that has its default output and input.
    QFile ready(desktop + QStringLiteral("/pulse-ready"));
    for (int i = 0; i < 100; ++i) {
        const bool started = ready.open(QIODevice::ReadOnly) && ready.readAll().trimmed().toInt() != pid;
        ready.close();
        if (started
            && runProgram(QStringLiteral("pactl"), {"info"}, QProcessEnvironment::systemEnvironment()).exitCode == 0)
            break;
        QThread::msleep(100);
    }
}

void SoundServerOutage::kill()
{
    killed = ::kill(pid, SIGKILL) == 0;
}
