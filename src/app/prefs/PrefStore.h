#pragma once

#include <QStringList>
#include <QVariant>

#include <memory>
#include <span>

class QSettings;
struct PrefDefault;

// The user's preference domain: an INI file (~/.config/Quobix/ru.quobix.mac.conf) plus the
// defaults registered in memory at launch. A stored value always wins over a registered
// default, a stored false, 0 or "" included; an absent key without a default reads as false,
// 0, "" or an empty list. Every write reaches the file at once. Main thread only.
class PrefStore {
public:
    static PrefStore& shared();

    // Adds defaults; never touches what is stored.
    void registerDefaults(std::span<const PrefDefault> defaults);
    bool isRegistered(const QString& key) const;

    bool contains(const QString& key) const; // stored by the user
    bool boolValue(const QString& key) const;
    long long intValue(const QString& key) const;
    QString string(const QString& key) const;
    QStringList stringList(const QString& key) const;

    void set(const QString& key, bool value);
    void set(const QString& key, long long value);
    void set(const QString& key, int value) { set(key, static_cast<long long>(value)); }
    void set(const QString& key, const QString& value);
    void set(const QString& key, const char* value) { set(key, QString::fromUtf8(value)); }
    void set(const QString& key, const QStringList& value);
    void remove(const QString& key);

    // The preferences file, whether or not it exists yet.
    QString fileName() const;

private:
    PrefStore();
    ~PrefStore();
    QVariant lookup(const QString& key) const;
    void write(const QString& key, const QVariant& value);

    std::unique_ptr<QSettings> settings;
    QVariantMap defaults;
};
