#include "capture/History.h"

#include "app/PrefKeys.h"
#include "app/PrefStore.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace History {

QString folder()
{
    return Folders::applicationSupport() + QLatin1String("/Quobix/History");
}

QList<Entry> files()
{
    QList<Entry> entries;
    const QDir dir(folder());
    const QFileInfoList infos =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : infos)
        entries.append({info.absoluteFilePath(), info.lastModified()});
    return entries;
}

void purge()
{
    purge(QDateTime::currentDateTime());
}

void purge(const QDateTime& now)
{
    const long long days = PrefStore::shared().intValue(PrefKey::histDays);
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
    QImageReader reader(newest->path);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    const bool singleScale = QFileInfo(newest->path).completeBaseName().endsWith(QLatin1String("@1x"));
    return Shot {image, singleScale ? 1.0 : 2.0};
}

} // namespace History
