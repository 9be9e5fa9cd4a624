#include "capture/History.h"

#include "app/PrefKeys.h"
#include "app/PrefStore.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>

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

} // namespace History
