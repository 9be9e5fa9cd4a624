/*
 * Checks that a process killed around a save leaves no index record whose text file is gone. The
 * parent test writes a history with one text file per record, then runs the other test in a child
 * process, which prunes it and kills itself at the moment its role string picks. The parent then
 * reads the folder as the child left it.
 */
#include "ClipStoreTestKit.h"

#include "library/ClipIndex.h"
#include "support/ChildProcess.h"
#include "support/FileTools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// In the child: loads the history, prunes it with a one-day retention and dies at once
// (role "before-save"), or while it saves, N ms after the save began ("during-save:N").
TEST(ClipStoreKill, Child)
{
    if (childRole().isEmpty())
        GTEST_SKIP() << "runs only as the child of ClipStoreKill.NoRecordOutlivesItsFiles";
    ClipStore store;
    store.start();
    PrefStore::shared().set(QLatin1String(PrefKey::clipKeep), 0);
    store.prune();
    if (childRole().startsWith(u"during-save:"_s)) {
        const int delayMs = childRole().section(u':', 1).toInt();
        // flush() holds the calling thread while it saves, so the kill has to come from another
        // one.
        std::thread([delayMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            ::kill(::getpid(), SIGKILL);
        }).detach();
        store.flush();
        // If the save beats the delay, this wait keeps the process alive until the other thread
        // kills it.
        std::this_thread::sleep_for(std::chrono::seconds(10));
    }
    ::kill(::getpid(), SIGKILL);
}

TEST(ClipStoreKill, NoRecordOutlivesItsFiles)
{
    for (const QString& role : {u"before-save"_s, u"during-save:0"_s, u"during-save:3"_s, u"during-save:10"_s}) {
        freshHistory();
        PrefStore::shared().set(QLatin1String(PrefKey::clipKeep), 4);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<ClipItem> items;
        for (int i = 0; i < 2000; ++i) {
            // Ages run 0, 1, 2, 0, ... days, so one-day retention keeps just i = 0, 3, ..., 1998,
            // which is 667 records.
            ClipItem item = textItem(u"record %1"_s.arg(i), now.addDays(-(i % 3)));
            item.isLong = true;
            items << item;
            ASSERT_TRUE(writeFile(ClipStore::file(item.id, u"txt"_s), item.text.toUtf8()));
        }
        ASSERT_TRUE(ClipFiles::writeWhole(ClipStore::indexFile(), ClipIndex::encode(items)));

        const ChildResult child = runChildTest(u"ClipStoreKill.Child"_s, role);
        ASSERT_TRUE(child.finished) << role.toStdString();
        const ClipIndex::Decoded onDisk = ClipIndex::decode(readAll(ClipStore::indexFile()));
        EXPECT_FALSE(onDisk.damaged) << role.toStdString();
        // Either the old index or the new one, whole; another count would mean a mixture.
        EXPECT_TRUE(onDisk.items.size() == 2000 || onDisk.items.size() == 667) << onDisk.items.size();
        for (const ClipItem& item : onDisk.items)
            ASSERT_TRUE(QFile::exists(ClipStore::file(item.id, u"txt"_s))) << role.toStdString();
        if (role == u"before-save"_s)
            EXPECT_EQ(onDisk.items.size(), 2000) << "the prune was never saved";
    }
}

} // namespace
