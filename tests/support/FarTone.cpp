#include "support/FarTone.h"

#include "support/ChildProcess.h"

#include <QProcessEnvironment>

FarTone::FarTone(Player player, const QString& tone)
    : kind(player)
{
    if (kind == Player::paplay) {
        process.start(QStringLiteral("paplay"), {tone});
        playing = process.waitForStarted();
    } else if (kind == Player::sine) {
        const ChildResult loaded = runProgram(QStringLiteral("pactl"),
            {QStringLiteral("load-module"), QStringLiteral("module-sine"), QStringLiteral("frequency=440")},
            QProcessEnvironment::systemEnvironment());
        module = QString::fromUtf8(loaded.out).trimmed();
        playing = loaded.exitCode == 0 && !module.isEmpty();
    }
}

FarTone::~FarTone()
{
    if (kind == Player::paplay) {
        process.kill();
        process.waitForFinished();
    } else if (!module.isEmpty()) {
        runProgram(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module},
            QProcessEnvironment::systemEnvironment());
    }
}

bool FarTone::isPlaying() const
{
    return playing && (kind != Player::paplay || process.state() == QProcess::Running);
}
