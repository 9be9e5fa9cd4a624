/*
 * Reads preferences from two layers and converts what it finds to the type asked for. The typed
 * getters go through lookup(), which tries QSettings first and the in-memory defaults second; the
 * conversion then has to accept both typed values, as the defaults hold, and text, as the INI file
 * gives. The set() overloads meet in write(), which also syncs. Defaults must be registered before
 * the first read that relies on them.
 */
#include "app/prefs/PrefStore.h"

#include "app/prefs/PrefDefaults.h"

#include <QSettings>

namespace {

// The INI backend keeps no types: "true", "1080" and "a, b" come back as text, and a list of
// one element comes back as a plain string.
bool toBool(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes"))
        return true;
    bool isNumber = false;
    const long long number = text.toLongLong(&isNumber);
    // Text counts as a number here only when it is whole: "2" is true, while "0", "1.5" and "" are
    // false.
    return isNumber && number != 0;
}

long long toInt(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    const QString text = value.toString().trimmed();
    bool isNumber = false;
    const long long number = text.toLongLong(&isNumber);
    if (isNumber)
        return number;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return 1;
    // A stored real number reads as its whole part, as a system preference domain would.
    const double real = text.toDouble(&isNumber);
    // The limits keep the cast inside the range of long long, and NaN fails both comparisons.
    // "2.9" gives 2, "-2.9" gives -2 and "1e3" gives 1000; "1e30" falls through to 0.
    if (isNumber && real > -9.2e18 && real < 9.2e18)
        return static_cast<long long>(real);
    return 0;
}

QStringList toList(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList list;
        for (const QVariant& item : value.toList())
            list << item.toString();
        return list;
    }
    const QString text = value.toString();
    // Empty text means no elements, not one element that is empty.
    return text.isEmpty() ? QStringList() : QStringList {text};
}

} // namespace

PrefStore& PrefStore::shared()
{
    static PrefStore store;
    return store;
}

PrefStore::PrefStore()
    : settings(std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quobix"), QStringLiteral("ru.quobix.mac")))
{
}

// Defined here because unique_ptr needs the complete QSettings to delete it, and the header only
// declares that class.
PrefStore::~PrefStore() = default;

void PrefStore::registerDefaults(std::span<const PrefDefault> entries)
{
    for (const PrefDefault& entry : entries) {
        const QString key = QString::fromUtf8(entry.key);
        switch (entry.type) {
        case PrefType::Bool:
            // Registering a key again replaces its earlier default.
            defaults.insert(key, entry.boolValue);
            break;
        case PrefType::Int:
            defaults.insert(key, entry.intValue);
            break;
        case PrefType::String:
            defaults.insert(key, QString::fromUtf8(entry.stringValue));
            break;
        }
    }
}

bool PrefStore::isRegistered(const QString& key) const
{
    return defaults.contains(key);
}

bool PrefStore::contains(const QString& key) const
{
    return settings->contains(key);
}

QVariant PrefStore::lookup(const QString& key) const
{
    // QSettings returns an invalid QVariant for an absent key, while a stored false or "" is valid
    // and so hides the default.
    const QVariant stored = settings->value(key);
    if (stored.isValid())
        return stored;
    return defaults.value(key);
}

bool PrefStore::boolValue(const QString& key) const
{
    return toBool(lookup(key));
}

long long PrefStore::intValue(const QString& key) const
{
    return toInt(lookup(key));
}

QString PrefStore::string(const QString& key) const
{
    // An unquoted comma in the INI file makes QSettings return a list, and toString() on a list of
    // several gives "". Joining restores the text: "a, b" stays "a, b".
    const QVariant value = lookup(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1String(", "));
    return value.toString();
}

QStringList PrefStore::stringList(const QString& key) const
{
    return toList(lookup(key));
}

void PrefStore::write(const QString& key, const QVariant& value)
{
    settings->setValue(key, value);
    // Without this, QSettings would write the change at a later moment of its own. It also loads
    // changes that other processes made to the file.
    settings->sync();
}

void PrefStore::set(const QString& key, bool value)
{
    write(key, value);
}
void PrefStore::set(const QString& key, long long value)
{
    write(key, value);
}
void PrefStore::set(const QString& key, const QString& value)
{
    write(key, value);
}
void PrefStore::set(const QString& key, const QStringList& value)
{
    write(key, value);
}

void PrefStore::remove(const QString& key)
{
    // Drops the stored value only, so the next read gives the registered default again.
    settings->remove(key);
    settings->sync();
}

QString PrefStore::fileName() const
{
    return settings->fileName();
}
