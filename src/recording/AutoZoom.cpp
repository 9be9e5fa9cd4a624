#include "recording/AutoZoom.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace AutoZoom {

void cleanLeftovers(const QString& folder)
{
    // Exactly the 8-4-4-4-12 hexadecimal form that the rewriting passes write; braces or
    // other spellings of a UUID are somebody else's files.
    static const QRegularExpression leftover(
        QStringLiteral("^\\.[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.mp4$"));
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (leftover.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
    }
}

} // namespace AutoZoom
