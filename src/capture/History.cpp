/*
 * Keeps finished screenshots as PNG files in one private folder and removes them by age. store()
 * finds a free name, writes the file at once or on the thread pool, and ends with a purge;
 * latest() and shot() read pictures back. There is no index or cached state: files() lists the
 * folder anew for each operation, so changes made from outside are seen. The name's form links
 * store() to clear(), and the number of days kept switches both storing and purging.
 */
#include "capture/History.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>

#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kStamp = QStringLiteral("yyyy-MM-dd HH.mm.ss.zzz");

bool isOwnName(const QString& name)
{
    static const QRegularExpression own(QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}\.\d{2}\.\d{2}\.\d{3}@[12]x\.png$)"));
    return own.match(name).hasMatch();
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder = kOwnerOnly | QFileDevice::ExeOwner;

// Read from the preferences at each call, so a changed setting counts from the next store or
// purge.
long long keptDays()
{
    return PrefStore::shared().intValue(PrefKey::histDays);
}

} // namespace

namespace History {

QString folder()
{
    return Folders::applicationSupport() + QLatin1String("/Quobix/History");
}

void makeFolder()
{
    const QString dir = folder();
    QDir().mkpath(dir);
    QFile::setPermissions(dir, kOwnerFolder);
}

void secure()
{
    const QString dir = folder();
    const QFileInfo info(dir);
    if (!info.isDir())
        return;
    QFile::setPermissions(dir, kOwnerFolder);
    for (const Entry& entry : files()) {
        const QFileInfo file(entry.path);
        // Changing the mode of a link would change the file it points to, which may lie outside
        // the folder.
        if (file.isFile() && !file.isSymLink())
            QFile::setPermissions(entry.path, kOwnerOnly);
    }
}

QList<Entry> files()
{
    QList<Entry> entries;
    const QDir dir(folder());
    // System also brings in links whose target is gone, which Qt otherwise leaves out of the
    // listing.
    const QFileInfoList infos
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : infos)
        entries.append({info.absoluteFilePath(), info.lastModified()});
    return entries;
}

void store(const Shot& shot)
{
    store(shot, QDateTime::currentDateTime());
}

void store(const Shot& shot, const QDateTime& now)
{
    if (keptDays() <= 0)
        return;
    makeFolder();
    const QString dir = folder();
    const QString suffix = shot.scale >= 2 ? QStringLiteral("@2x.png") : QStringLiteral("@1x.png");
    QDateTime moment = now.toLocalTime();
    // A name already there belongs to another shot: the next millisecond is free sooner or
    // later, and the name keeps its form.
    QString path;
    // exists() is false for a link with a missing target, so links are tested separately. If .045
    // is taken, .046 is tried next; after 1000 taken names the shot is not stored.
    for (int attempt = 0; attempt < 1000 && path.isEmpty(); ++attempt, moment = moment.addMSecs(1)) {
        const QString candidate = dir + QLatin1Char('/') + moment.toString(kStamp) + suffix;
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink())
            path = candidate;
    }
    if (path.isEmpty())
        return;
    // The shot and the path are captured by value because the write may run on the pool after
    // store() has returned.
    const auto write = [shot, path] {
        const std::optional<QByteArray> png = shot.pngData();
        if (!png)
            return;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // The mode is set before the first byte, so the picture is not written under a wider one.
        file.setPermissions(kOwnerOnly);
        // Without commit() the temporary file is discarded, so a short write leaves no broken PNG
        // under the final name.
        if (file.write(*png) == png->size())
            file.commit();
    };
    // A PNG still being encoded is written when it is done, without holding up the shot.
    if (shot.isPngReady() || !shot.pendingPng.isValid())
        write();
    else
        (void)QtConcurrent::run(write); // nothing waits for the history file
    purge(QDateTime::currentDateTime());
}

void purge()
{
    purge(QDateTime::currentDateTime());
}

void purge(const QDateTime& now)
{
    const long long days = keptDays();
    // Off means nothing is removed automatically; a cut-off of now or later would take all.
    if (days <= 0)
        return;
    // A day is a flat 86400 seconds: 7 days put the cut-off 604800 seconds back, whatever clock
    // changes lie between. An entry exactly at the cut-off stays.
    const QDateTime cutOff = now.addSecs(-days * 86400);
    for (const Entry& entry : files()) {
        if (entry.modified.isValid() && entry.modified >= cutOff)
            continue;
        QFile::remove(entry.path);
    }
}

std::optional<Shot> latest()
{
    std::optional<Entry> newest;
    for (const Entry& entry : files()) {
        if (QFileInfo(entry.path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) != 0)
            continue;
        // An unreadable date counts as the distant past.
        const bool newer = !newest
            || (entry.modified.isValid() && (!newest->modified.isValid() || entry.modified > newest->modified));
        if (newer)
            newest = entry;
    }
    if (!newest)
        return std::nullopt;
    return shot(newest->path);
}

std::optional<Shot> shot(const QString& path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    const bool singleScale = QFileInfo(path).completeBaseName().endsWith(QLatin1String("@1x"));
    return Shot {image, singleScale ? 1.0 : 2.0, {}, {}};
}

void clear()
{
    for (const Entry& entry : files()) {
        const QFileInfo info(entry.path);
        if (info.isSymLink() || !info.isFile() || !isOwnName(info.fileName()))
            continue;
        QFile::remove(entry.path);
    }
}

} // namespace History
