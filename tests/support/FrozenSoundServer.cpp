#include "support/FrozenSoundServer.h"

#include <QFile>

#include <csignal>

FrozenSoundServer::FrozenSoundServer()
{
    QFile pidFile(qEnvironmentVariable("PULSE_RUNTIME_PATH") + QStringLiteral("/pid"));
    if (pidFile.open(QIODevice::ReadOnly))
        pid = pidFile.readAll().trimmed().toInt();
    frozen = pid > 0 && ::kill(pid, SIGSTOP) == 0;
}

FrozenSoundServer::~FrozenSoundServer()
{
    if (frozen)
        ::kill(pid, SIGCONT);
}
