// The capture history: storing, purging by age, opening and clearing.
#include "capture/History.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "support/FileTools.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks History on real files in its folder: storing a Shot as a PNG named for its moment,
// purging by age, reading shots back, narrowing permissions and clearing. Files are either written
// by History::store or planted with a chosen modification time, and the folder is then looked at
// again to see what survived. The number of kept days is read from the shared PrefStore, so it has
// to be set before store or purge is called. The HistoryStore fixture resets that setting and
// removes the folder around its tests; the two HistoryPurge tests do without it.
QString put(const QString& name, int ageDays)
{
    const QString path = History::folder() + "/" + name;
    // The extra minute puts a file just past its whole number of days, so age 0 means one minute
    // old and age 6 means six days and a minute, still inside a limit of seven.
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
    // The name holds no date, so the entry can be judged by its file time alone.
    const QString hidden = put(".old-hidden.png", 30);

    History::purge(); // the registered 7 days
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(QFile::exists(sixDays));
    EXPECT_FALSE(QFile::exists(eightDays));
    EXPECT_FALSE(QFile::exists(hidden)) << "hidden entries are history too";

    // With one day kept, the file of six days that survived the first purge has to go, while the
    // one a minute old stays.
    PrefStore::shared().set(PrefKey::histDays, 1);
    History::purge();
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_FALSE(QFile::exists(sixDays));
}

TEST(HistoryPurge, MissingFolderGivesNoEntries)
{
    // The test before leaves its entries behind.
    ASSERT_TRUE(QDir(History::folder()).removeRecursively());
    EXPECT_TRUE(History::files().isEmpty());
    History::purge();
    // Purging must not create the folder as a side effect.
    EXPECT_FALSE(QDir(History::folder()).exists());
}

namespace {

QImage solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

QStringList historyNames()
{
    // Hidden entries and folders are listed too, so an unexpected leftover makes a comparison
    // fail. Sorting by name gives the lists a fixed order.
    return QDir(History::folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class HistoryStore : public testing::Test {
protected:
    void SetUp() override
    {
        RecSettings::registerDefaults();
        // Another test may have left its own number of days in the shared store; removing the key
        // brings back the registered default.
        PrefStore::shared().remove(PrefKey::histDays);
        QDir(History::folder()).removeRecursively();
    }
    void TearDown() override
    {
        PrefStore::shared().remove(PrefKey::histDays);
        QDir(History::folder()).removeRecursively();
    }
};

// A fixed moment, down to the millisecond, makes the stored names predictable: 2024-03-05
// 14.07.09.123.
const QDateTime kStored(QDate(2024, 3, 5), QTime(14, 7, 9, 123));

} // namespace

TEST_F(HistoryStore, WritesAPngNamedForTheMomentAndItsScale)
{
    PrefStore::shared().set(PrefKey::histDays, 0);
    // The fixture has removed the folder, so its absence afterwards shows that nothing was
    // written.
    History::store(Shot {solid(8, 4, Qt::red), 2}, kStored);
    EXPECT_FALSE(QDir(History::folder()).exists()) << "history off: nothing written";

    PrefStore::shared().set(PrefKey::histDays, 7);
    History::store(Shot {solid(8, 4, Qt::red), 2}, kStored);
    History::store(Shot {solid(6, 3, Qt::blue), 1}, kStored);
    // The same moment again: the next millisecond, never over the earlier file.
    History::store(Shot {solid(5, 5, Qt::green), 2}, kStored);
    // The 1x shot can share the moment .123 with the first 2x one because the scale is part of the
    // name. The third shot meets a name already taken and moves on to .124.
    EXPECT_EQ(historyNames(),
        (QStringList {
            "2024-03-05 14.07.09.123@1x.png", "2024-03-05 14.07.09.123@2x.png", "2024-03-05 14.07.09.124@2x.png"}));

    const std::optional<Shot> single = History::shot(History::folder() + "/2024-03-05 14.07.09.123@1x.png");
    ASSERT_TRUE(single);
    EXPECT_EQ(single->scale, 1);
    EXPECT_EQ(single->image.size(), QSize(6, 3));
    EXPECT_EQ(single->image.pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(History::shot(History::folder() + "/2024-03-05 14.07.09.123@2x.png")->scale, 2);
}

// The history shows whatever was on the screen: only its owner may look, also into a folder
// and files that were made with wider modes before.
TEST_F(HistoryStore, OnlyItsOwnerMayEnterTheFolderAndReadItsFiles)
{
    // Qt keeps permissions as hex digits for owner, user, group and other. The mask drops the
    // owner digit, and the rest then reads like a Unix mode: 0x0600 is read and write for the user
    // alone.
    const auto mode = [](const QString& path) { return int(QFileInfo(path).permissions() & 0x0777); };
    constexpr QFileDevice::Permissions readable
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    PrefStore::shared().set(PrefKey::histDays, 7);
    History::store(Shot {solid(8, 4, Qt::red), 2}, kStored);
    const QString stored = History::folder() + "/2024-03-05 14.07.09.123@2x.png";
    EXPECT_EQ(mode(History::folder()), 0x0700);
    EXPECT_EQ(mode(stored), 0x0600);

    QTemporaryDir outside;
    const QString foreign = outside.filePath("foreign.png");
    ASSERT_TRUE(writeFile(foreign, "png"));
    ASSERT_TRUE(QFile::setPermissions(foreign, readable));
    // Setting permissions through a link changes the file it points to, so secure has to leave
    // links out.
    ASSERT_TRUE(QFile::link(foreign, History::folder() + "/link.png"));
    const QString hidden = put(".older.png", 0);
    ASSERT_TRUE(QFile::setPermissions(hidden, readable));
    ASSERT_TRUE(QFile::setPermissions(stored, readable));
    // The folder is opened to 0755 as well, so secure has to narrow both the folder and the files
    // in it.
    ASSERT_TRUE(QFile::setPermissions(
        History::folder(), readable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    History::secure();
    EXPECT_EQ(mode(History::folder()), 0x0700);
    EXPECT_EQ(mode(stored), 0x0600);
    EXPECT_EQ(mode(hidden), 0x0600);
    EXPECT_EQ(mode(foreign), 0x0644) << "a link's target is not the history's";

    ASSERT_TRUE(QDir(History::folder()).removeRecursively());
    // With no folder there is nothing to narrow, and the call must not make one.
    History::secure();
    EXPECT_FALSE(QFileInfo::exists(History::folder())) << "nothing is made";
}

TEST_F(HistoryStore, StoringPurgesOldFiles)
{
    PrefStore::shared().set(PrefKey::histDays, 7);
    const QString old = put("2024-01-01 10.00.00.000@2x.png", 8);
    const QString recent = put("2024-01-02 10.00.00.000@2x.png", 6);
    // The purge that comes with storing takes the file of eight days and leaves the one of six.
    // The new shot must survive it too, which makes two entries.
    History::store(Shot {solid(4, 4, Qt::red), 2});
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(recent));
    EXPECT_EQ(historyNames().size(), 2);
}

TEST_F(HistoryStore, PurgeDoesNothingWhileTheHistoryIsOff)
{
    const QString old = put("2024-01-01 10.00.00.000@2x.png", 400);
    const QString fresh = put("2024-01-02 10.00.00.000@2x.png", 0);
    // Zero and negative numbers of days both mean that the history is off, not that everything is
    // too old.
    for (const int days : {0, -3}) {
        PrefStore::shared().set(PrefKey::histDays, days);
        History::purge();
        // Seen from five years ahead even the fresh file is far past any small limit, so it
        // survives only because the history is off.
        History::purge(QDateTime::currentDateTime().addYears(5));
        EXPECT_TRUE(QFile::exists(old)) << days;
        EXPECT_TRUE(QFile::exists(fresh)) << days;
    }
}

TEST_F(HistoryStore, PurgeGoesByModificationDateAgainstTheGivenMoment)
{
    PrefStore::shared().set(PrefKey::histDays, 2);
    const QDateTime now(QDate(2030, 6, 10), QTime(12, 0));
    const QString folder = History::folder();
    // The names claim otherwise: only the file's own date counts.
    ASSERT_TRUE(writeFile(folder + "/2030-06-10 11.00.00.000@2x.png", "png", now.addSecs(-2 * 86400 - 1)));
    ASSERT_TRUE(writeFile(folder + "/2020-01-01 00.00.00.000@2x.png", "png", now.addSecs(-2 * 86400 + 1)));
    // One file is two days and a second old, the other two days less a second. The one that goes
    // carries the newer date in its name, so a purge that read names would keep the wrong file.
    History::purge(now);
    EXPECT_EQ(historyNames(), QStringList {"2020-01-01 00.00.00.000@2x.png"});
}

TEST_F(HistoryStore, LatestPicksTheNewestPngOfAnyCase)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = History::folder();
    QByteArray png;
    {
        // The inner block closes the buffer before the bytes in png are written to files.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        solid(7, 7, Qt::green).save(&buffer, "PNG");
    }
    ASSERT_TRUE(writeFile(folder + "/a@1x.png", png, now.addSecs(-300)));
    ASSERT_TRUE(writeFile(folder + "/X.PNG", png, now.addSecs(-60)));
    ASSERT_TRUE(writeFile(folder + "/newer.jpg", png, now)); // no history shot, however new
    const std::optional<Shot> latest = History::latest();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->scale, 2) << "a name without a suffix reads as scale 2";
    EXPECT_EQ(latest->image.size(), QSize(7, 7));
}

TEST_F(HistoryStore, ClearRemovesOnlyTheHistorysOwnFiles)
{
    PrefStore::shared().set(PrefKey::histDays, 7);
    History::store(Shot {solid(4, 4, Qt::red), 2}, kStored);
    History::store(Shot {solid(4, 4, Qt::red), 1}, kStored);
    const QString folder = History::folder();
    ASSERT_TRUE(writeFile(folder + "/notes.txt", "mine"));
    ASSERT_TRUE(writeFile(folder + "/holiday.png", "a picture of mine"));
    // A folder, even one named like a shot, and what it holds.
    ASSERT_TRUE(writeFile(folder + "/2024-03-05 14.07.09.999@2x.png/inside.txt", "kept"));
    // A link named like a shot: the file it points to is not the history's.
    QTemporaryDir outside;
    ASSERT_TRUE(writeFile(outside.filePath("target.png"), "elsewhere"));
    ASSERT_TRUE(QFile::link(outside.filePath("target.png"), folder + "/2024-03-05 14.07.10.000@1x.png"));

    // The two stored shots are plain files with a shot's name, and they go. holiday.png fails on
    // its name; the folder and the link have fitting names but are not plain files.
    History::clear();
    EXPECT_EQ(historyNames(),
        (QStringList {"2024-03-05 14.07.09.999@2x.png", "2024-03-05 14.07.10.000@1x.png", "holiday.png", "notes.txt"}));
    EXPECT_TRUE(QFile::exists(folder + "/2024-03-05 14.07.09.999@2x.png/inside.txt"));
    EXPECT_TRUE(QFile::exists(outside.filePath("target.png")));
    EXPECT_TRUE(QDir(folder).exists()) << "the folder itself stays";
}
