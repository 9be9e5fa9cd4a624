/*
 * Shared helpers that reset the history folder and preferences, build text records and read files
 * back for the clip store tests.
 */
#pragma once

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "library/ClipFiles.h"
#include "library/ClipStore.h"
#include "library/ClipText.h"

#include <QDir>
#include <QFile>

// A fresh history folder and the registered preferences for every test.
inline void freshHistory()
{
    RecSettings::registerDefaults();
    // Removing the stored values makes each key fall back to its registered default, so one test's
    // settings do not reach the next.
    for (const char* key : {PrefKey::clipKeep, PrefKey::clipHistory, PrefKey::clipIgnoreApps,
             PrefKey::clipIgnoreConcealed, PrefKey::clipIgnoreTransient})
        PrefStore::shared().remove(QLatin1String(key));
    QDir(ClipFiles::folder()).removeRecursively();
}

inline ClipItem textItem(const QString& text, const QDateTime& date, bool pinned = false)
{
    ClipItem item;
    item.id = ClipItem::newId();
    item.date = date;
    item.kind = ClipItem::Kind::text;
    item.text = text;
    item.pinned = pinned;
    // The signature depends on the text alone, so two items with equal text count as repeats
    // despite their new ids.
    item.sig = QLatin1String("t:") + ClipText::hash(text.toUtf8());
    return item;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, just like an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
