#include "update/DesktopRegistration.h"

#include "platform/Folders.h"
#include "platform/InstallFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file to register, relative to the install's "share".
QStringList registeredFiles(const QString& share)
{
    QStringList files {u"applications/ru.quobix.mac.desktop"_s, u"dbus-1/services/ru.quobix.mac.service"_s};
    QDirIterator icons(share + u"/icons"_s, QDir::Files, QDirIterator::Subdirectories);
    while (icons.hasNext())
        files << QDir(share).relativeFilePath(icons.next());
    return files;
}

} // namespace

namespace DesktopRegistration {

QByteArray registered(const QString& install, const QString& relative)
{
    const QByteArray text = readAll(install + u"/share/"_s + relative);
    if (!relative.endsWith(u".desktop"_s) && !relative.endsWith(u".service"_s))
        return text;
    // "Exec=quobix …" or "Exec=/any/where/bin/quobix …": the program of this install.
    static const QRegularExpression exec(u"^Exec=\\S*quobix(?=\\s|$)"_s, QRegularExpression::MultilineOption);
    QString rewritten = QString::fromUtf8(text);
    rewritten.replace(exec, u"Exec="_s + install + u'/' + QLatin1String(InstallFolder::program));
    return rewritten.toUtf8();
}

QStringList refresh(const QString& install)
{
    QStringList written;
    const QString share = install + u"/share"_s;
    for (const QString& relative : registeredFiles(share)) {
        if (!QFile::exists(share + u'/' + relative))
            continue;
        const QByteArray wanted = registered(install, relative);
        const QString target = Folders::applicationSupport() + u'/' + relative;
        if (QFile::exists(target) && readAll(target) == wanted)
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QSaveFile file(target);
        if (file.open(QIODevice::WriteOnly) && file.write(wanted) == wanted.size() && file.commit())
            written << target;
    }
    return written;
}

} // namespace DesktopRegistration
