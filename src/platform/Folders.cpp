#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString standard(QStandardPaths::StandardLocation location, const char* fallback)
{
    const QString path = QStandardPaths::writableLocation(location);
    if (!path.isEmpty())
        return path;
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
}

QString xdgHome(const char* variable, const char* fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative values.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
}

// Creates `path` with mode 0700, or accepts an existing directory only when it belongs to
// this user and nobody else can enter it.
bool ensurePrivateDir(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

namespace Folders {

QString movies()
{
    return standard(QStandardPaths::MoviesLocation, "Videos");
}
QString pictures()
{
    return standard(QStandardPaths::PicturesLocation, "Pictures");
}
QString downloads()
{
    return standard(QStandardPaths::DownloadLocation, "Downloads");
}
QString applicationSupport()
{
    return xdgHome("XDG_DATA_HOME", ".local/share");
}
QString caches()
{
    return xdgHome("XDG_CACHE_HOME", ".cache");
}

QString temporary()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        const QString path = QDir::cleanPath(runtime) + QLatin1String("/Quobix");
        if (ensurePrivateDir(path))
            return path;
    }
    const QString base = caches() + QLatin1String("/Quobix");
    QDir().mkpath(caches());
    if (!ensurePrivateDir(base))
        return {};
    const QString path = base + QLatin1String("/tmp");
    return ensurePrivateDir(path) ? path : QString();
}

QString firstExisting(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        if (!candidate.isEmpty() && QDir::isAbsolutePath(candidate) && QFileInfo(candidate).isDir())
            return candidate;
    }
    return QDir::homePath();
}

QString forDisplay(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

} // namespace Folders
