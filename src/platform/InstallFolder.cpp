#include "platform/InstallFolder.h"

#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>
#include <unistd.h>

namespace InstallFolder {

std::optional<Identity> identity(const QString& folder)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(identityFile));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Identity found;
    // A few short lines; anything longer is not ours.
    const QByteArray text = file.read(4096);
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray name = line.left(equals).trimmed();
        const QString value = QString::fromUtf8(line.mid(equals + 1).trimmed());
        if (name == "id")
            found.id = value;
        else if (name == "version")
            found.version = value;
    }
    if (found.id.isEmpty())
        return std::nullopt;
    return found;
}

QByteArray identityText(const Identity& identity)
{
    return "id=" + identity.id.toUtf8() + "\nversion=" + identity.version.toUtf8() + '\n';
}

QString running()
{
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    const QDir bin(executable.canonicalPath());
    if (bin.dirName() != QLatin1String("bin"))
        return {};
    const QString folder = QFileInfo(bin.absolutePath() + QLatin1String("/..")).canonicalFilePath();
    if (folder.isEmpty() || !identity(folder))
        return {};
    return folder;
}

QString standard()
{
    return Folders::applicationSupport() + QLatin1String("/quobix-app");
}

bool isReplaceable(const QString& folder)
{
    const QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty() || !identity(path))
        return false;
    for (const char* mounted : {"/media/", "/run/media/", "/mnt/"}) {
        if (path.startsWith(QLatin1String(mounted)))
            return false;
    }
    struct statvfs volume {};
    if (::statvfs(QFile::encodeName(path).constData(), &volume) != 0 || (volume.f_flag & ST_RDONLY))
        return false;
    const QString parent = QFileInfo(path).absolutePath();
    return ::access(QFile::encodeName(parent).constData(), W_OK) == 0;
}

QString programsPlace()
{
    return Folders::forDisplay(QFileInfo(standard()).absolutePath());
}

} // namespace InstallFolder
