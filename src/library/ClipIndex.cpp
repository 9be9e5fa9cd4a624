#include "library/ClipIndex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <climits>
#include <cmath>

namespace {

QJsonObject toJson(const ClipItem& item)
{
    QJsonObject o;
    o.insert(QLatin1String("id"), item.id);
    o.insert(QLatin1String("date"), double(item.date.toMSecsSinceEpoch()) / 1000.0);
    o.insert(QLatin1String("kind"), ClipItem::kindName(item.kind));
    o.insert(QLatin1String("text"), item.text);
    o.insert(QLatin1String("long"), item.isLong);
    o.insert(QLatin1String("rtf"), item.hasRtf);
    o.insert(QLatin1String("html"), item.hasHtml);
    if (item.files)
        o.insert(QLatin1String("files"), QJsonArray::fromStringList(*item.files));
    if (item.width)
        o.insert(QLatin1String("width"), *item.width);
    if (item.height)
        o.insert(QLatin1String("height"), *item.height);
    o.insert(QLatin1String("bytes"), item.bytes);
    if (item.app)
        o.insert(QLatin1String("app"), *item.app);
    if (item.appName)
        o.insert(QLatin1String("appName"), *item.appName);
    o.insert(QLatin1String("pinned"), item.pinned);
    o.insert(QLatin1String("sig"), item.sig);
    return o;
}

// Reads one field; an absent result means the element is bad.
struct Reader {
    const QJsonObject& o;
    bool bad = false;

    QJsonValue required(const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            bad = true;
        return v;
    }
    QString string(const char* key)
    {
        const QJsonValue v = required(key);
        if (!v.isString())
            bad = true;
        return v.toString();
    }
    bool boolean(const char* key)
    {
        const QJsonValue v = required(key);
        if (!v.isBool())
            bad = true;
        return v.toBool();
    }
    static std::optional<qint64> integerOf(const QJsonValue& v)
    {
        if (!v.isDouble())
            return std::nullopt;
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.007199254740992e15)
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    qint64 integer(const char* key)
    {
        const std::optional<qint64> n = integerOf(required(key));
        if (!n)
            bad = true;
        return n.value_or(0);
    }
    bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }
    std::optional<QString> optionalString(const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (absent(v))
            return std::nullopt;
        if (!v.isString())
            bad = true;
        return v.toString();
    }
    std::optional<int> optionalInt(const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (absent(v))
            return std::nullopt;
        const std::optional<qint64> n = integerOf(v);
        if (!n || *n < INT_MIN || *n > INT_MAX) {
            bad = true;
            return std::nullopt;
        }
        return int(*n);
    }
    std::optional<QStringList> optionalStrings(const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (absent(v))
            return std::nullopt;
        if (!v.isArray()) {
            bad = true;
            return std::nullopt;
        }
        QStringList list;
        for (const QJsonValue& element : v.toArray()) {
            if (!element.isString())
                bad = true;
            list << element.toString();
        }
        return list;
    }
};

std::optional<ClipItem> fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Reader r {o};
    ClipItem item;
    item.id = r.string("id");
    const QJsonValue date = r.required("date");
    if (!date.isDouble() || !std::isfinite(date.toDouble()))
        r.bad = true;
    item.date = QDateTime::fromMSecsSinceEpoch(std::llround(date.toDouble() * 1000.0), Qt::UTC);
    const std::optional<ClipItem::Kind> kind = ClipItem::kindFromName(r.string("kind"));
    item.text = r.string("text");
    item.isLong = r.boolean("long");
    item.hasRtf = r.boolean("rtf");
    item.hasHtml = r.boolean("html");
    item.files = r.optionalStrings("files");
    item.width = r.optionalInt("width");
    item.height = r.optionalInt("height");
    item.bytes = r.integer("bytes");
    item.app = r.optionalString("app");
    item.appName = r.optionalString("appName");
    item.pinned = r.boolean("pinned");
    item.sig = r.string("sig");
    if (r.bad || !kind || !ClipItem::isCanonicalId(item.id))
        return std::nullopt;
    item.kind = *kind;
    return item;
}

} // namespace

QByteArray ClipIndex::encode(const QList<ClipItem>& items)
{
    QJsonArray array;
    for (const ClipItem& item : items)
        array.append(toJson(item));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

ClipIndex::Decoded ClipIndex::decode(const QByteArray& bytes)
{
    Decoded decoded;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        decoded.damaged = true;
        return decoded;
    }
    const QJsonArray array = document.array();
    decoded.items.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (std::optional<ClipItem> item = fromJson(element))
            decoded.items.append(std::move(*item));
        else
            decoded.damaged = true;
    }
    return decoded;
}
