#include "support/SoundServerOutage.h"

#include "support/ChildProcess.h"

#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

SoundServerOutage::SoundServerOutage()
{
    QFile pidFile(qEnvironmentVariable("PULSE_RUNTIME_PATH") + QStringLiteral("/pid"));
    if (pidFile.open(QIODevice::ReadOnly))
        pid = pidFile.readAll().trimmed().toInt();
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (pid > 0 && cmdline.open(QIODevice::ReadOnly)) {
        for (const QByteArray& part : cmdline.readAll().split('\0')) {
            if (!part.isEmpty())
                arguments << QString::fromLocal8Bit(part);
        }
    }
}

SoundServerOutage::~SoundServerOutage()
{
    if (!killed || arguments.isEmpty())
        return;
    QProcess server;
    server.setProgram(arguments.first());
    server.setArguments(arguments.mid(1));
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    server.startDetached();
    for (int i = 0; i < 100; ++i) {
        if (runProgram(QStringLiteral("pactl"), {"info"}, QProcessEnvironment::systemEnvironment()).exitCode == 0)
            break;
        QThread::msleep(100);
    }
    runProgram(
        QStringLiteral("pactl"), {"set-default-sink", "quobix_speakers"}, QProcessEnvironment::systemEnvironment());
    runProgram(QStringLiteral("pactl"), {"set-default-source", "quobix_mic"}, QProcessEnvironment::systemEnvironment());
}

void SoundServerOutage::kill()
{
    killed = ::kill(pid, SIGKILL) == 0;
}
