// Purging the capture history by age.
#include "app/PrefKeys.h"
#include "app/PrefStore.h"
#include "app/RecSettings.h"
#include "capture/History.h"
#include "support/FileTools.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QString put(const QString& name, int ageDays)
{
    const QString path = History::folder() + "/" + name;
    EXPECT_TRUE(writeFile(path, "png", QDateTime::currentDateTime().addSecs(-qint64(ageDays) * 86400 - 60)));
    return path;
}

} // namespace

TEST(HistoryPurge, RemovesEntriesOlderThanTheKeptDays)
{
    RecSettings::registerDefaults();
    EXPECT_EQ(History::folder(), QDir::homePath() + "/.local/share/Quobix/History");
    const QString fresh = put("2024-03-05 14.07.09.123@2x.png", 0);
    const QString sixDays = put("2024-03-04 10.00.00.000@1x.png", 6);
    const QString eightDays = put("2024-02-20 10.00.00.000@2x.png", 8);
    const QString hidden = put(".old-hidden.png", 30);

    History::purge(); // the registered 7 days
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(QFile::exists(sixDays));
    EXPECT_FALSE(QFile::exists(eightDays));
    EXPECT_FALSE(QFile::exists(hidden)) << "hidden entries are history too";

    PrefStore::shared().set(PrefKey::histDays, 1);
    History::purge();
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_FALSE(QFile::exists(sixDays));
}

TEST(HistoryPurge, MissingFolderGivesNoEntries)
{
    EXPECT_TRUE(History::files().isEmpty());
    History::purge();
    EXPECT_FALSE(QDir(History::folder()).exists());
}
