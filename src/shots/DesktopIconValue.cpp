/*
 * Reads the text a settings tool prints as a typed value, and decides from such a value whether
 * the icons are hidden; doubtful values count as shown.
 */
#include "shots/DesktopIconValue.h"

#include <QStringList>

namespace DesktopIconValue {

bool meansHidden(const QVariant& stored)
{
    static const QStringList hiddenWords {QStringLiteral("0"), QStringLiteral("false"), QStringLiteral("no")};
    // The stored type decides, with no conversion between types. Output "0" arrives here as a
    // LongLong and "no" as a string; an invalid value falls to the default.
    switch (stored.typeId()) {
    case QMetaType::Bool:
        return !stored.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return stored.toLongLong() == 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return stored.toDouble() == 0;
    case QMetaType::QString:
        return hiddenWords.contains(stored.toString().toLower());
    default:
        return false;
    }
}

QVariant fromToolOutput(const QByteArray& output)
{
    const QString text = QString::fromUtf8(output).trimmed();
    if (text.isEmpty())
        return {};
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    // The whole text must be a number: "2" becomes 2, while "0.0" stays text and therefore means
    // shown.
    bool isNumber = false;
    const qlonglong number = text.toLongLong(&isNumber);
    if (isNumber)
        return number;
    return text;
}

} // namespace DesktopIconValue
