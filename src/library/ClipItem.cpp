#include "library/ClipItem.h"

#include <QRegularExpression>
#include <QUuid>

QString ClipItem::kindName(Kind kind)
{
    switch (kind) {
    case Kind::text:
        return QStringLiteral("text");
    case Kind::link:
        return QStringLiteral("link");
    case Kind::image:
        return QStringLiteral("image");
    case Kind::file:
        return QStringLiteral("file");
    }
    return {};
}

std::optional<ClipItem::Kind> ClipItem::kindFromName(const QString& name)
{
    for (Kind kind : {Kind::text, Kind::link, Kind::image, Kind::file})
        if (kindName(kind) == name)
            return kind;
    return std::nullopt;
}

bool ClipItem::isCanonicalId(const QString& id)
{
    static const QRegularExpression canonical(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return canonical.match(id).hasMatch();
}

QString ClipItem::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
