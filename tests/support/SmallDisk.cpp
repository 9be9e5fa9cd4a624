#include "support/SmallDisk.h"

#include "support/ChildProcess.h"

#include <QFile>

#include <algorithm>

SmallDisk::SmallDisk(const QString& size)
{
    if (!folder.isValid())
        return;
    const ChildResult mounted = runProgram(QStringLiteral("mount"),
        {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder.path()}, QProcessEnvironment::systemEnvironment());
    isMounted = mounted.finished && mounted.exitCode == 0;
}

SmallDisk::~SmallDisk()
{
    if (isMounted)
        runProgram(QStringLiteral("umount"), {"-l", folder.path()}, QProcessEnvironment::systemEnvironment());
}

bool SmallDisk::leave(qint64 free) const
{
    QFile filler(path() + QStringLiteral("/.filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
        filler.flush();
    }
    filler.close();
    return filler.resize(std::max<qint64>(filler.size() - free, 0));
}
