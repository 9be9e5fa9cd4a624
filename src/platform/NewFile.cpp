#include "platform/NewFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace NewFile {

Reservation reserve(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        return {Reservation::Outcome::created, {}};
    }
    if (errno == EEXIST)
        return {Reservation::Outcome::exists, reasonForErrno(EEXIST)};
    return {Reservation::Outcome::failed, reasonForErrno(errno)};
}

std::optional<QString> claim(const QString& path)
{
    const QFileInfo existing(path);
    if (existing.exists() || existing.isSymLink()) {
        if (!existing.isFile() || existing.isSymLink() || existing.size() != 0)
            return reasonForErrno(EEXIST);
        return std::nullopt;
    }
    const Reservation reservation = reserve(path);
    if (reservation.outcome != Reservation::Outcome::created)
        return reservation.reason;
    return std::nullopt;
}

std::optional<QString> moveToNew(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return std::nullopt;
    }
    const int linkError = errno;
    if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != EXDEV)
        return reasonForErrno(linkError);
    const QFileInfo existing(to);
    if (existing.exists() || existing.isSymLink())
        return reasonForErrno(EEXIST);
    if (::rename(source.constData(), target.constData()) != 0)
        return reasonForErrno(errno);
    return std::nullopt;
}

QString reasonForErrno(int code)
{
    switch (code) {
    case ENOENT:
        return QStringLiteral("нет такой папки");
    case ENOTDIR:
        return QStringLiteral("в пути к файлу стоит не папка");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет доступа к папке");
    case EROFS:
        return QStringLiteral("диск только для чтения");
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EEXIST:
        return QStringLiteral("файл уже существует");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    default:
        return QStringLiteral("ошибка файловой системы (%1)").arg(code);
    }
}

} // namespace NewFile
