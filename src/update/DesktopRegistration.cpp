/*
 * Copies an install's desktop files and icons into the user's data folder and reports which ones
 * it wrote. refresh() lists the candidates, has registered() produce each file's wanted content,
 * and writes it only if the present content differs. The drawn icon comes last, as a fallback.
 */
#include "update/DesktopRegistration.h"

#include "app/look/Brand.h"
#include "platform/Folders.h"
#include "platform/InstallFolder.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as empty, the same as one without content.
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

constexpr char kDrawnIcon[] = "icons/hicolor/256x256/apps/ru.quobix.mac.png";

// The application mark as the launcher's icon, drawn by the program itself.
QByteArray drawnIcon()
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    Brand::mark(256).save(&buffer, "PNG");
    return png;
}

// True means the file was replaced; false covers both content that already matched and a write
// that failed.
bool writeIfDifferent(const QString& target, const QByteArray& wanted)
{
    if (QFile::exists(target) && readAll(target) == wanted)
        return false;
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QSaveFile replaces the target only on commit, so a write that breaks off leaves the earlier
    // file whole.
    QSaveFile file(target);
    return file.open(QIODevice::WriteOnly) && file.write(wanted) == wanted.size() && file.commit();
}

} // namespace

namespace DesktopRegistration {

QByteArray registered(const QString& install, const QString& relative)
{
    const QByteArray text = readAll(install + u"/share/"_s + relative);
    // Icons leave here as raw bytes, since a round trip through UTF-8 text would damage them.
    if (!relative.endsWith(u".desktop"_s) && !relative.endsWith(u".service"_s))
        return text;
    // "Exec=quobix …" or "Exec=/any/where/bin/quobix …": the program of this install.
    static const QRegularExpression exec(u"^Exec=\\S*quobix(?=\\s|$)"_s, QRegularExpression::MultilineOption);
    QString rewritten = QString::fromUtf8(text);
    // Only the program is replaced and its arguments stay: for install "/opt/q", "Exec=quobix %u"
    // becomes "Exec=/opt/q/", the program's relative path, then " %u". Multiline matching reaches
    // the Exec line of every section.
    rewritten.replace(exec, u"Exec="_s + install + u'/' + QLatin1String(InstallFolder::program));
    return rewritten.toUtf8();
}

QStringList refresh(const QString& install)
{
    QStringList written;
    const QString share = install + u"/share"_s;
    for (const QString& relative : registeredFiles(share)) {
        // The two fixed names are listed whether or not the install has them; without this check a
        // missing one would be written as an empty file.
        if (!QFile::exists(share + u'/' + relative))
            continue;
        const QString target = Folders::applicationSupport() + u'/' + relative;
        if (writeIfDifferent(target, registered(install, relative)))
            written << target;
    }
    // An install that brings no icon of that size gets the drawn mark.
    if (!QFile::exists(share + u'/' + QLatin1String(kDrawnIcon))) {
        // Drawing over an icon the install does bring would make the two contents replace each
        // other on every refresh.
        const QString target = Folders::applicationSupport() + u'/' + QLatin1String(kDrawnIcon);
        if (writeIfDifferent(target, drawnIcon()))
            written << target;
    }
    return written;
}

} // namespace DesktopRegistration
