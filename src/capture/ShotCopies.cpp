#include "capture/ShotCopies.h"

#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

const QString kPrefix = QStringLiteral("shot-");

// Holders per copy, by the copy's path.
QHash<QString, int>& holders()
{
    static QHash<QString, int> counts;
    return counts;
}

// Copies handed to other programs, by path: their folders stay until quit.
QSet<QString>& keptUntilQuit()
{
    static QSet<QString> kept;
    return kept;
}

// The copy's own folder when `file` lies directly in a shot folder of the temporary folder.
QString folderOf(const QString& file)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    const QString root = Folders::temporary();
    if (root.isEmpty() || QFileInfo(folder).absolutePath() != QDir(root).absolutePath())
        return {};
    return QFileInfo(folder).fileName().startsWith(kPrefix) ? folder : QString();
}

} // namespace

namespace ShotCopies {

std::optional<QString> write(const QByteArray& data, const QString& fileName)
{
    const QString root = Folders::temporary();
    if (root.isEmpty() || fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
        return std::nullopt;
    QTemporaryDir folder(root + QLatin1Char('/') + kPrefix + QLatin1String("XXXXXX"));
    if (!folder.isValid())
        return std::nullopt;
    const QString path = folder.filePath(fileName);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return std::nullopt;
    folder.setAutoRemove(false);
    return path;
}

void hold(const QString& file)
{
    if (!file.isEmpty())
        ++holders()[file];
}

void release(const QString& file)
{
    const auto found = holders().find(file);
    if (found == holders().end())
        return;
    if (--found.value() > 0)
        return;
    holders().erase(found);
    if (keptUntilQuit().contains(file))
        return;
    const QString folder = folderOf(file);
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

QStringList held()
{
    return holders().keys();
}

void keepUntilQuit(const QString& file)
{
    if (!file.isEmpty())
        keptUntilQuit().insert(file);
}

void removeAll()
{
    holders().clear();
    keptUntilQuit().clear();
    const QString root = Folders::temporary();
    if (root.isEmpty())
        return;
    const QDir dir(root);
    for (const QString& name :
        dir.entryList({kPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        QDir(dir.filePath(name)).removeRecursively();
}

} // namespace ShotCopies
