#include "platform/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace LoginItem {

namespace {

constexpr char entryName[] = "ru.quobix.mac.desktop";

QString autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

// The value of `key` in the [Desktop Entry] group, or a null string.
QString entryValue(const QByteArray& text, const QString& key)
{
    bool inMainGroup = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

} // namespace

QString entryPath()
{
    return autostartFolder() + QLatin1Char('/') + QLatin1String(entryName);
}

bool isEnabled()
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return entryValue(file.readAll(), QStringLiteral("Hidden")) != QStringLiteral("true");
}

QString execLine(const QString& executable)
{
    // Inside double quotes the Desktop Entry format wants a backslash before `"`, `` ` ``, `$` and
    // `\`; the value as a whole is a string whose own escape doubles every backslash again, and
    // a literal `%` is written `%%` so it is not taken for a field code.
    QString quoted;
    for (const QChar c : executable) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + c;
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

Result<bool> setEnabled(bool on, const QString& executable)
{
    const QString path = entryPath();
    if (!on) {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            return Failure {QStringLiteral("Не получилось удалить файл автозапуска")};
        return true;
    }
    if (!QDir().mkpath(autostartFolder()))
        return Failure {QStringLiteral("Не получилось создать папку автозапуска")};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure {QStringLiteral("Не получилось записать файл автозапуска")};
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Quobix\n"
                                        "Exec=%1\n"
                                        "Icon=ru.quobix.mac\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(execLine(executable));
    file.write(text.toUtf8());
    if (!file.commit())
        return Failure {QStringLiteral("Не получилось записать файл автозапуска")};
    return true;
}

} // namespace LoginItem
