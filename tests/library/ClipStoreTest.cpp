/*
 * Tests how the clip history changes in memory and how those changes reach the disk. The fixture
 * gives each test an empty folder, a store, a hand-moved clock for the save delay and a commit
 * function that counts, slows or fails index writes. Changes show in items() at once, while the
 * index follows after the delay or on flush(). Many tests therefore change the store, settle, and
 * then compare the folder with memory. Files of dropped records are expected to go after an index
 * without them has been written, not before.
 */
#include "ClipStoreTestKit.h"

#include "app/base/AppNotifier.h"
#include "library/ClipIndex.h"
#include "platform/Folders.h"
#include "support/EventWait.h"
#include "support/FileTools.h"
#include "support/ManualClock.h"
#include "support/QtPrinters.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// Records every index commit; each one can be made slow.
struct CountingWriter {
    // Guards commits, which the commit function fills and count() reads from the test's thread.
    std::mutex mutex;
    QList<QByteArray> commits;
    std::atomic<int> delayMs {0};
    std::atomic<bool> failing {false};
    std::atomic<bool> writing {false};

    // The returned function holds this pointer, so the writer has to outlive the store it is given
    // to.
    std::function<bool(const QString&, const QByteArray&)> function()
    {
        return [this](const QString& path, const QByteArray& bytes) {
            // Raised before the delay, so that a test can act while a write is still in progress.
            writing = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            // While failing is set, the file is not touched at all and the old index stays on
            // disk.
            bool ok = !failing && ClipFiles::writeWhole(path, bytes);
            {
                std::lock_guard lock(mutex);
                if (ok)
                    commits << bytes;
            }
            writing = false;
            return ok;
        };
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return int(commits.size());
    }
};

// Two times are kept apart here: clock moves the save delay, while clockNow is the date the store
// takes for the present. The store is reset in TearDown, before the writer and clocks it uses are
// destroyed.
class ClipStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        freshHistory();
        store = std::make_unique<ClipStore>();
        store->setClock([this] { return clockNow; });
        store->setIndexCommit(writer.function());
    }
    void TearDown() override { store.reset(); }

    QList<ClipItem> onDisk() { return ClipIndex::decode(readAll(ClipStore::indexFile())).items; }
    // Runs the pending save and waits for the writer.
    void settle()
    {
        // Advancing by the full save delay makes a pending save due; flush() then waits until it
        // is written.
        clock.advance(1000ms);
        store->flush();
    }

    ManualClock clock;
    QDateTime clockNow = t0;
    CountingWriter writer;
    std::unique_ptr<ClipStore> store;
};

// The two "abc" items have different ids but the same signature, which is what makes the second a
// repeat. The old record keeps its id, pin and files, and takes over the date and app of the
// repeat.
TEST_F(ClipStoreTest, RepeatedContentReturnsToTheFrontWithItsPinAndFiles)
{
    ClipItem first = textItem(u"abc"_s, t0);
    first.app = u"org.gnome.TextEditor"_s;
    first.appName = u"Текстовый редактор"_s;
    store->insert(first, {{u"rtf"_s, "{\\rtf1 abc}"}});
    store->togglePin(first.id);
    store->insert(textItem(u"other"_s, t0.addSecs(5)), {});
    ClipItem again = textItem(u"abc"_s, t0.addSecs(10));
    again.app = u"org.kde.kate"_s;
    store->insert(again, {{u"rtf"_s, "{\\rtf1 changed}"}});

    ASSERT_EQ(store->items().size(), 2);
    const ClipItem& front = store->items().first();
    EXPECT_EQ(front.id, first.id);
    EXPECT_EQ(front.date, t0.addSecs(10));
    EXPECT_TRUE(front.pinned);
    EXPECT_EQ(front.app, u"org.kde.kate"_s);
    EXPECT_EQ(front.appName, u"Текстовый редактор"_s) << "a repeat without a name keeps the old one";
    // 3 bytes of "abc" plus 11 of the first rtf; the repeat's rtf would have made it 3 + 15.
    EXPECT_EQ(front.bytes, 3 + 11);
    store->flush();
    EXPECT_EQ(readAll(ClipStore::file(first.id, u"rtf"_s)), "{\\rtf1 abc}");
    // The repeat's own id is dropped, so a file under that id would belong to no record.
    EXPECT_FALSE(QFile::exists(ClipStore::file(again.id, u"rtf"_s)));
}

// The old record is 25 hours old, an hour past a one-day limit. Values -1 and 0 drop it and 1, 4
// and 9 keep it, while the pinned one of the same age stays in each case. prune() is not called,
// so insert() has to do the pruning.
TEST_F(ClipStoreTest, PruneByRetentionAndCount)
{
    const QDateTime old = t0.addSecs(-25 * 3600);
    struct Case {
        long long keep;
        bool oldUnpinnedStays;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {4, true}, {9, true}};
    for (const Case& c : cases) {
        freshHistory();
        ClipStore pruning;
        pruning.setClock([] { return t0; });
        PrefStore::shared().set(QLatin1String(PrefKey::clipKeep), c.keep);
        pruning.insert(textItem(u"old pinned"_s, old, true), {});
        pruning.insert(textItem(u"old"_s, old), {});
        pruning.insert(textItem(u"new"_s, t0), {});
        QStringList texts;
        for (const ClipItem& item : pruning.items())
            texts << item.text;
        // The last inserted record comes first, hence the reverse of the insert order.
        const QStringList expected = c.oldUnpinnedStays ? QStringList {u"new"_s, u"old"_s, u"old pinned"_s}
                                                        : QStringList {u"new"_s, u"old pinned"_s};
        EXPECT_EQ(texts, expected) << "clip.keep " << c.keep;
    }
}

// 3005 unpinned and 3 pinned records go in. Pinned ones do not count towards the cap, so items
// 3000 to 3004 are dropped and 3000 + 3 remain.
TEST_F(ClipStoreTest, OnlyTheOldestUnpinnedPastThreeThousandGoWithTheirFiles)
{
    PrefStore::shared().set(QLatin1String(PrefKey::clipKeep), 4);
    QList<ClipItem> items;
    for (int i = 0; i < 3005; ++i)
        items << textItem(u"item %1"_s.arg(i), t0.addSecs(-i));
    // Pinned records among the newest, in the middle and past the cap.
    for (int at : {0, 1500, 3004})
        items.insert(at, textItem(u"pinned %1"_s.arg(at), t0.addSecs(-at), true));
    QStringList droppedIds;
    // The comparison is by string: "item 300" sorts below "item 3000" and "item 301" above "item
    // 3004", so just the five wanted names fall in the range.
    for (const ClipItem& item : items)
        if (item.text >= u"item 3000"_s && item.text <= u"item 3004"_s && item.text.size() == 9)
            droppedIds << item.id;
    ASSERT_EQ(droppedIds.size(), 5);
    for (const QString& id : droppedIds)
        writeFile(ClipStore::file(id, u"png"_s), "png");
    ClipFiles::writeWhole(ClipStore::indexFile(), ClipIndex::encode(items));

    store->start();
    const QList<ClipItem>& kept = store->items();
    ASSERT_EQ(kept.size(), 3003);
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const ClipItem& i) { return i.pinned; }), 3);
    // "pinned 3004" was put in ahead of item 3002. With items 3000 to 3004 gone it ends the list,
    // right after item 2999.
    EXPECT_EQ(kept.last().text, u"pinned 3004"_s);
    EXPECT_EQ(kept[kept.size() - 2].text, u"item 2999"_s);
    // Until an index without them is written, the dropped records' files stay.
    EXPECT_TRUE(QFile::exists(ClipStore::file(droppedIds.first(), u"png"_s)));
    settle();
    EXPECT_EQ(onDisk().size(), 3003);
    for (const QString& id : droppedIds)
        EXPECT_FALSE(QFile::exists(ClipStore::file(id, u"png"_s))) << id.toStdString();
}

// Deleting the file while the old index still names it would leave a record without its content.
// The deletion therefore has to survive the failed save and be carried out by the next one that
// succeeds.
TEST_F(ClipStoreTest, DroppedFilesStayWhileTheIndexCannotBeWritten)
{
    const ClipItem item = textItem(u"with picture"_s, t0);
    store->insert(item, {{u"html"_s, "<b>x</b>"}});
    settle();
    writer.failing = true;
    store->remove(item.id);
    settle();
    EXPECT_TRUE(QFile::exists(ClipStore::file(item.id, u"html"_s)));
    // This is still the old record, since the index without it was refused.
    EXPECT_EQ(onDisk().size(), 1);
    writer.failing = false;
    store->insert(textItem(u"next"_s, t0), {});
    settle();
    EXPECT_FALSE(QFile::exists(ClipStore::file(item.id, u"html"_s)));
    // The one record is now "next", and the removed one has left both index and folder.
    EXPECT_EQ(onDisk().size(), 1);
}

// Each of the three changes is announced at once, but they share a single save.
TEST_F(ClipStoreTest, BurstOfChangesIsSavedOnceASecondAfterTheLast)
{
    QSignalSpy announced(&AppNotifier::shared(), &AppNotifier::clipsChanged);
    const ClipItem item = textItem(u"a"_s, t0);
    store->insert(item, {});
    clock.advance(200ms);
    store->togglePin(item.id);
    clock.advance(200ms);
    store->insert(textItem(u"b"_s, t0), {});
    EXPECT_EQ(announced.size(), 3);
    // One millisecond short of the delay, so the save is still pending when flush() is called.
    clock.advance(999ms);
    store->flush();
    ASSERT_EQ(writer.count(), 1) << "flush writes the pending save";
    // Had flush() left the delayed save in place, it would come due here and raise the count to 2.
    clock.advance(10s);
    store->flush();
    EXPECT_EQ(writer.count(), 1) << "nothing left to save";

    store->togglePin(item.id);
    // 999 ms after the change the count must not have moved; the next millisecond completes the
    // second.
    clock.advance(999ms);
    EXPECT_EQ(writer.count(), 1);
    clock.advance(1ms);
    store->flush();
    EXPECT_EQ(writer.count(), 2);
}

TEST_F(ClipStoreTest, FlushDuringASlowWriteWaitsAndWritesTheNewerIndex)
{
    writer.delayMs = 400;
    store->insert(textItem(u"first"_s, t0), {});
    clock.advance(1000ms); // the save leaves for the writer
    // Wait until the first write has really begun; otherwise "second" could be added before it and
    // the test would miss the overlap.
    ASSERT_TRUE(waitForEvents([&] { return writer.writing.load(); }, 2000));
    store->insert(textItem(u"second"_s, t0), {});
    store->flush();
    ASSERT_EQ(writer.count(), 2);
    // The first commit holds the list as it was when the save left, without the record added
    // during the write.
    EXPECT_EQ(ClipIndex::decode(writer.commits[0]).items.size(), 1);
    EXPECT_EQ(onDisk().size(), 2);
}

// The sole record is pinned, so clear() removes nothing, yet it still announces and saves. The
// count goes from 1 after the first settle() to 2.
TEST_F(ClipStoreTest, ClearKeepsPinnedAndAlwaysAnnounces)
{
    const ClipItem pinned = textItem(u"pinned"_s, t0, true);
    store->insert(pinned, {});
    settle();
    QSignalSpy announced(&AppNotifier::shared(), &AppNotifier::clipsChanged);
    store->clear();
    EXPECT_EQ(announced.size(), 1);
    EXPECT_EQ(store->items().size(), 1);
    settle();
    EXPECT_EQ(writer.count(), 2) << "the clear is saved even when nothing was removed";
    store->remove(u"00000000-0000-0000-0000-000000000000"_s);
    store->touch(u"00000000-0000-0000-0000-000000000000"_s);
    EXPECT_EQ(announced.size(), 1) << "an unknown id does nothing";
}

TEST_F(ClipStoreTest, DamagedIndexLoadsWhatItCanAndIsKeptAside)
{
    const ClipItem good = textItem(u"good"_s, t0);
    QByteArray bytes = ClipIndex::encode({good});
    // Offset 1 is just past the opening bracket, so the bad record comes first and the good one
    // must load despite it. Its id would lead out of the history folder if used as a file name.
    bytes.insert(1, "{\"id\":\"../x\",\"kind\":\"text\"},");
    writeFile(ClipStore::indexFile(), bytes);
    store->start();
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->items().first().id, good.id);
    // The copy must equal the damaged bytes exactly, so that what could not be read is not lost.
    EXPECT_EQ(readAll(ClipStore::indexFile() + u".bad"_s), bytes);

    store->start();
    EXPECT_EQ(store->items().size(), 1) << "a second start loads nothing again";
}

// The files of the unreadable record belong to no loaded record, so clearing has to find them by
// looking through the folder, not through the list.
TEST_F(ClipStoreTest, ClearingAfterADamagedIndexLeavesOnlyThePinned)
{
    const ClipItem kept = textItem(u"kept"_s, t0, true);
    const ClipItem good = textItem(u"good"_s, t0);
    const QString lost = u"0A0B0C0D-0000-4000-8000-000000000001"_s; // its record no longer reads
    QByteArray bytes = ClipIndex::encode({kept, good});
    bytes.insert(1, "{\"id\":\"" + lost.toLatin1() + "\",\"kind\":\"image\"},");
    ASSERT_TRUE(writeFile(ClipStore::indexFile(), bytes));
    for (const QString& id : {kept.id, good.id, lost})
        ASSERT_TRUE(writeFile(ClipStore::file(id, u"png"_s), "png"));
    ASSERT_TRUE(writeFile(ClipStore::copiesFolder(lost) + u"/a.txt"_s, "copy"));
    store->start();
    ASSERT_EQ(store->items().size(), 2);
    ASSERT_TRUE(QFile::exists(ClipStore::indexFile() + u".bad"_s));

    // A save that fails keeps everything as it was.
    writer.failing = true;
    store->clear();
    settle();
    EXPECT_TRUE(QFile::exists(ClipStore::indexFile() + u".bad"_s));
    EXPECT_TRUE(QFile::exists(ClipStore::file(lost, u"png"_s)));

    writer.failing = false;
    store->clear();
    settle();
    // Gone are the ".bad" copy, the picture of "good", and both the picture and the copied file of
    // the lost record.
    EXPECT_EQ(treeOf(ClipFiles::folder()), (QStringList {kept.id + u".png"_s, u"index.json"_s}));
    ASSERT_EQ(onDisk().size(), 1);
    EXPECT_EQ(onDisk().first().id, kept.id);
}

TEST_F(ClipStoreTest, OnlyTheOwnerCanReadTheHistory)
{
    QDir().mkpath(ClipFiles::folder());
    // Qt keeps one hex digit each for owner, user, group and other: 0x7755 lets group and other
    // read and enter the folder. An existing folder must be tightened too, not just a new one.
    QFile::setPermissions(ClipFiles::folder(), QFileDevice::Permissions(0x7755));
    store->start();
    const ClipItem item = textItem(QString(20001, u'x'), t0);
    store->insert(item, {{u"txt"_s, QByteArray(20001, 'x')}});
    settle();
    // The mask drops the owner digit and leaves user, group and other, so 0x0600 means read and
    // write for the user alone.
    const auto mode = [](const QString& path) { return QFileInfo(path).permissions() & 0x0777; };
    EXPECT_EQ(mode(ClipFiles::folder()), 0x0700);
    EXPECT_EQ(mode(ClipStore::indexFile()), 0x0600);
    EXPECT_EQ(mode(ClipStore::file(item.id, u"txt"_s)), 0x0600);
}

TEST_F(ClipStoreTest, LongTextReadsItsSideFileBeforeAndAfterItIsWritten)
{
    writer.delayMs = 200;
    ClipItem item = textItem(QString(20000, u'a'), t0);
    item.isLong = true;
    const QString whole = QString(20000, u'a') + u"bc"_s;
    store->insert(item, {{u"txt"_s, whole.toUtf8()}});
    // Nothing has been flushed yet, so the whole text must be available even if the side file is
    // not.
    EXPECT_EQ(store->fullText(store->items().first()), whole);
    store->flush();
    EXPECT_EQ(store->fullText(store->items().first()), whole);
    // With the side file gone, the answer falls back to the record's own text, which lacks the
    // final "bc".
    QFile::remove(ClipStore::file(item.id, u"txt"_s));
    EXPECT_EQ(store->fullText(store->items().first()), QString(20000, u'a'));
}

// A file in the temporary folder may vanish, so the record must point to a copy inside the history
// folder under the same name. A file elsewhere is referred to in place.
TEST_F(ClipStoreTest, ShotFromThePrivateTemporaryFolderGetsItsOwnCopy)
{
    const QString shot = Folders::temporary() + u"/shot-1/Снимок.png"_s;
    ASSERT_TRUE(writeFile(shot, "picture bytes"));
    const QString other = Folders::pictures() + u"/keep.png"_s;
    ASSERT_TRUE(writeFile(other, "x"));
    ClipItem item;
    item.id = ClipItem::newId();
    item.date = t0;
    item.kind = ClipItem::Kind::file;
    item.files = QStringList {shot, other};
    item.text = u"Снимок.png\nkeep.png"_s;
    item.sig = u"f:"_s + shot + u"\n"_s + other;
    store->insert(item, {});
    store->flush();
    // Removing the original proves that the record reads from its copy.
    QFile::remove(shot);

    const QStringList files = store->items().first().files.value();
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0].startsWith(ClipFiles::folder() + u"/"_s));
    EXPECT_TRUE(files[0].endsWith(u"/Снимок.png"_s));
    EXPECT_EQ(readAll(files[0]), "picture bytes");
    EXPECT_EQ(files[1], other);

    // Removing the record takes its copy along but must leave the user's own file alone.
    store->remove(item.id);
    settle();
    EXPECT_FALSE(QFile::exists(files[0]));
    EXPECT_TRUE(QFile::exists(other));
}

} // namespace
