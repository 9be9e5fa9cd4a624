#include "platform/DesktopEntries.h"

#include "platform/Folders.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace {

struct Known {
    DesktopEntries::Entry entry;
    QString startupWmClass;
    bool noDisplay = false;
};

struct Catalogue {
    QStringList folders;
    QList<QDateTime> stamps;
    QList<Known> entries; // in folder order, first id wins
    QHash<QString, qsizetype> byId;
};

QStringList applicationFolders()
{
    QStringList folders {Folders::applicationSupport() + QLatin1String("/applications")};
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << QDir::cleanPath(dir) + QLatin1String("/applications");
    return folders;
}

QList<QDateTime> stampsOf(const QStringList& folders)
{
    QList<QDateTime> stamps;
    for (const QString& folder : folders)
        stamps << QFileInfo(folder).lastModified();
    return stamps;
}

// The keys of the [Desktop Entry] group that matter here.
std::optional<Known> parse(const QString& path, const QString& id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Known known;
    known.entry.id = id;
    QString name, nameRu, nameRuRu;
    bool inMain = false;
    bool hidden = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            if (inMain)
                break;
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name"))
            name = value;
        else if (key == QLatin1String("Name[ru]"))
            nameRu = value;
        else if (key == QLatin1String("Name[ru_RU]"))
            nameRuRu = value;
        else if (key == QLatin1String("StartupWMClass"))
            known.startupWmClass = value;
        else if (key == QLatin1String("Hidden"))
            hidden = value == QLatin1String("true");
        else if (key == QLatin1String("NoDisplay"))
            known.noDisplay = value == QLatin1String("true");
        else if (key == QLatin1String("Icon"))
            known.entry.icon = value;
    }
    if (hidden)
        return std::nullopt;
    known.entry.name = !nameRu.isEmpty() ? nameRu : !nameRuRu.isEmpty() ? nameRuRu : name;
    return known;
}

void scan(Catalogue& catalogue)
{
    catalogue.entries.clear();
    catalogue.byId.clear();
    for (const QString& folder : catalogue.folders) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = QDir(folder).relativeFilePath(path);
            id.chop(int(qstrlen(".desktop")));
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (catalogue.byId.contains(id))
                continue;
            if (std::optional<Known> known = parse(path, id)) {
                catalogue.byId.insert(id, catalogue.entries.size());
                catalogue.entries << *known;
            }
        }
    }
}

QMutex mutex;

Catalogue& current()
{
    static Catalogue catalogue;
    const QStringList folders = applicationFolders();
    const QList<QDateTime> stamps = stampsOf(folders);
    if (folders != catalogue.folders || stamps != catalogue.stamps) {
        catalogue.folders = folders;
        catalogue.stamps = stamps;
        scan(catalogue);
    }
    return catalogue;
}

} // namespace

std::optional<DesktopEntries::Entry> DesktopEntries::byId(const QString& id)
{
    QString key = id.section(QLatin1Char('/'), -1);
    if (key.endsWith(QLatin1String(".desktop")))
        key.chop(int(qstrlen(".desktop")));
    if (key.isEmpty())
        return std::nullopt;
    QMutexLocker lock(&mutex);
    const Catalogue& catalogue = current();
    const auto at = catalogue.byId.constFind(key);
    if (at == catalogue.byId.cend())
        return std::nullopt;
    return catalogue.entries.at(*at).entry;
}

QList<DesktopEntries::Entry> DesktopEntries::all()
{
    QList<Entry> shown;
    {
        QMutexLocker lock(&mutex);
        for (const Known& known : current().entries)
            if (!known.noDisplay)
                shown << known.entry;
    }
    std::stable_sort(shown.begin(), shown.end(),
        [](const Entry& a, const Entry& b) { return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0; });
    return shown;
}

std::optional<DesktopEntries::Entry> DesktopEntries::byWindowClass(const QString& instance, const QString& className)
{
    QStringList wanted;
    for (const QString& name : {className, instance})
        if (!name.isEmpty())
            wanted << name;
    if (wanted.isEmpty())
        return std::nullopt;
    const auto same = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    QMutexLocker lock(&mutex);
    const Catalogue& catalogue = current();
    const std::function<bool(const Known&, const QString&)> tests[] = {
        [&](const Known& k, const QString& w) { return !k.startupWmClass.isEmpty() && same(k.startupWmClass, w); },
        [&](const Known& k, const QString& w) { return same(k.entry.id, w); },
        [&](const Known& k, const QString& w) { return same(k.entry.id.section(QLatin1Char('.'), -1), w); },
    };
    for (const auto& test : tests)
        for (const QString& w : wanted)
            for (const Known& known : catalogue.entries)
                if (test(known, w))
                    return known.entry;
    return std::nullopt;
}

QIcon DesktopEntries::iconOf(const QString& iconValue)
{
    if (iconValue.isEmpty())
        return {};
    if (QFileInfo(iconValue).isAbsolute())
        return QFileInfo(iconValue).isFile() ? QIcon(iconValue) : QIcon();
    return QIcon::fromTheme(iconValue);
}
