// Joining segments with real files made by ffmpeg and judged by ffprobe.
#include "platform/FileReplace.h"
#include "platform/Folders.h"
#include "recording/Recorder.h"
#include "support/ChildProcess.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <qcorotask.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Gives each test an empty folder and the tools to make segments, list hidden leftovers and hash
// stored pictures. A test builds its parts with segment(), hands them to Recorder::join and then
// judges the files on disk as well as the returned result.
class RecorderJoin : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = Folders::movies() + QStringLiteral("/join-tests");
        // Emptied before each test, since a file left by an earlier one would distort the checks
        // on which parts and hidden files exist.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    // The forced failure set with failOnto outlives the test that asked for it. TearDown runs even
    // after a failed ASSERT, so clearing it here keeps it from breaking the next join.
    void TearDown() override { FileReplace::failOnto({}, {}); }

    // A segment of `seconds` with a tone, as the recorder writes them.
    QString segment(const QString& name, double seconds, const QString& colour)
    {
        const QString path = folder + QLatin1Char('/') + name;
        // The clip maker takes one colour per second: 2 s of green is the list green, green. A
        // fraction of a second is dropped.
        QStringList colours;
        for (int i = 0; i < int(seconds); ++i)
            colours << colour;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a method that returns one.
        EXPECT_EQ(makeColourClip(path, colours, "160x120", 30, 440, 0.3), QString());
        return path;
    }
    // Dotted .mp4 names are where a half-made join would show up, so the tests expect this list to
    // be empty whether the join worked or failed.
    QStringList hiddenFiles() const { return QDir(folder).entryList({".*.mp4"}, QDir::Files | QDir::Hidden); }
    // The MD5 of every picture packet of the file as stored, in order.
    static QStringList videoPackets(const QString& path)
    {
        // With "-c copy" the packets are hashed as they lie in the file, without decoding. Equal
        // lists therefore mean the pictures were carried over untouched, and encoding them again
        // changes the hashes.
        const ChildResult hashed = runProgram(QStringLiteral("ffmpeg"),
            {"-v", "error", "-i", path, "-map", "0:v", "-c", "copy", "-f", "framemd5", "-"},
            QProcessEnvironment::systemEnvironment());
        QStringList hashes;
        for (const QByteArray& line : hashed.out.split('\n')) {
            // Lines starting with # are the header of the framemd5 output; the others describe one
            // packet each, with the hash as the last field.
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            hashes << QString::fromLatin1(line.split(',').last().trimmed());
        }
        return hashes;
    }
    static double duration(const QString& path)
    {
        return probeMedia(path)["format"].toObject()["duration"].toString().toDouble();
    }

    QString folder;
};

} // namespace

TEST_F(RecorderJoin, NothingToJoinOrOnePart)
{
    const auto none = QCoro::waitFor(Recorder::join({}, folder + "/a.mp4"));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().message, QStringLiteral("Запись не удалась: в записи нет кадров"));
    // One part comes back as it is, even one that does not exist.
    const QString missing = folder + QStringLiteral("/missing.mp4");
    // A single part is returned without being opened, which is why a missing file still counts as
    // a success here.
    const auto one = QCoro::waitFor(Recorder::join({missing}, missing));
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one.value().file, missing);
    EXPECT_EQ(one.value().leftOut, QStringList());
}

// A part that cannot be read is never deleted: a later one stays beside the joined recording
// under its own name and is named; an unreadable base fails the join and every part stays as
// it was.
TEST_F(RecorderJoin, APartThatDoesNotReadIsNeverDeleted)
{
    const QByteArray garbage = QByteArray(1024, '\x5a');
    const struct {
        const char* label;
        std::vector<int> garbageAt; // the parts written as 1 KB of garbage
        bool joins;
        double seconds;   // of the joined recording
        const char* says; // the failure's message
    } cases[] = {
        {"the middle part", {1}, true, 2.0, ""},
        {"the last part", {2}, true, 2.0, ""},
        {"every later part", {1, 2}, true, 1.0, ""},
        {"the base", {0}, false, 0,
            "Запись не удалась: части не соединились (первая часть не читается), они остались в папке записи"},
        {"every part", {0, 1, 2}, false, 0, "Запись не удалась: в записи нет кадров"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts afresh, because a join that works replaces the base and deletes the
        // parts it took in.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QStringList parts = {segment("base.mp4", 1, "red"), segment("base (часть 2).mp4", 1, "green"),
            segment("base (часть 3).mp4", 1, "blue")};
        QStringList unreadable;
        // The clips are made first and then overwritten, so a damaged part keeps the name and the
        // place in the order that a real one would have.
        for (int at : c.garbageAt) {
            QFile file(parts[at]);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(garbage);
            unreadable << parts[at];
        }
        // Taken after the damage is done, so it holds the garbage of the unreadable parts too and
        // a failed join can be checked against every part.
        QMap<QString, QByteArray> before;
        for (const QString& part : parts) {
            QFile file(part);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            before[part] = file.readAll();
        }

        const auto joined = QCoro::waitFor(Recorder::join(parts, parts.first()));
        // Checked before the outcomes divide, since unreadable parts must survive a successful
        // join just as they do a failed one.
        for (const QString& part : unreadable) {
            QFile file(part);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "lost: " << part.toStdString();
            EXPECT_EQ(file.readAll(), garbage) << part.toStdString();
        }
        EXPECT_EQ(hiddenFiles(), QStringList());
        if (!c.joins) {
            ASSERT_FALSE(joined.ok());
            EXPECT_EQ(joined.error().message, QString::fromUtf8(c.says));
            for (const QString& part : parts) {
                QFile file(part);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "lost: " << part.toStdString();
                EXPECT_EQ(file.readAll(), before[part]) << part.toStdString();
            }
            continue;
        }
        ASSERT_TRUE(joined.ok()) << joined.error().message.toStdString();
        EXPECT_EQ(joined.value().file, parts.first());
        // The order counts as well: garbageAt is ascending, so `unreadable` follows the order of
        // the parts.
        EXPECT_EQ(joined.value().leftOut, unreadable);
        // Each readable part adds 1 s: one lost of three leaves 2 s, two lost leave 1 s. The
        // tolerance is two pictures plus 50 ms, about 0.12 s.
        EXPECT_NEAR(duration(parts.first()), c.seconds, 2.0 / 30 + 0.05);
        // The first part is skipped because its name now belongs to the joined recording.
        for (const QString& part : parts.mid(1)) {
            if (!unreadable.contains(part))
                EXPECT_FALSE(QFile::exists(part)) << "joined, yet still there: " << part.toStdString();
        }
    }
}

TEST_F(RecorderJoin, ThreePartsBecomeOneFileAtTheBase)
{
    const QString base = segment("base.mp4", 1, "red");
    const QString second = segment("base (часть 2).mp4", 2, "green");
    const QString third = segment("base (часть 3).mp4", 1, "blue");
    const auto joined = QCoro::waitFor(Recorder::join({base, second, third}, base));
    ASSERT_TRUE(joined.ok()) << joined.error().message.toStdString();
    EXPECT_EQ(joined.value().file, base);
    EXPECT_EQ(joined.value().leftOut, QStringList());
    // 1 + 2 + 1 s. The green part is twice as long, so parts joined in the wrong order would also
    // move the colours sampled below.
    EXPECT_NEAR(duration(base), 4.0, 2.0 / 30 + 0.05);
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_FALSE(QFile::exists(third));
    EXPECT_EQ(hiddenFiles(), QStringList());
    // Each part's picture where it belongs, and the sound throughout.
    EXPECT_GT(frameAt(base, 0.5, 160, 120).at(80, 60)[0], 200);
    // Red fills 0 to 1 s, green 1 to 3 s and blue 3 to 4 s, and each sample is taken mid-part. The
    // limit is lower here because ffmpeg's named green is only half bright, (0, 128, 0).
    EXPECT_GT(frameAt(base, 2.0, 160, 120).at(80, 60)[1], 100);
    EXPECT_GT(frameAt(base, 3.5, 160, 120).at(80, 60)[2], 200);
    for (double at = 0.1; at < 3.8; at += 0.2)
        EXPECT_GT(rms(samplesBetween(base, at, at + 0.1)), 0.05) << "silence at " << at;
}

TEST_F(RecorderJoin, AFailedMoveKeepsEverySegmentUnderItsName)
{
    const QString base = segment("base.mp4", 1, "red");
    const QString second = segment("base (часть 2).mp4", 1, "green");
    // The bytes are read before the join is tried, so the base can be shown to be the same file
    // content afterwards and not merely to exist.
    const QByteArray before = [&] {
        QFile f(base);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Makes the final move onto the base fail with this text, at the point where the joined file
    // would take the first segment's place.
    FileReplace::failOnto(base, QStringLiteral("нет места на диске"));
    const auto joined = QCoro::waitFor(Recorder::join({base, second}, base));
    ASSERT_FALSE(joined.ok());
    // The cause has to reach the user's message, together with the word that says the parts were
    // kept.
    EXPECT_TRUE(joined.error().message.contains(QStringLiteral("нет места на диске")));
    EXPECT_TRUE(joined.error().message.contains(QStringLiteral("остались")));
    QFile after(base);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_EQ(hiddenFiles(), QStringList()) << "no hidden copy is left as the only one of anything";
}

TEST_F(RecorderJoin, SegmentsOfOneSetUpAreCopiedAndOthersEncodedAnew)
{
    const struct {
        const char* label;
        QString secondSize;
        bool copied;
    } cases[] = {
        {"segments alike", QStringLiteral("160x120"), true},
        // A window resized between two segments: one picture size for the whole recording.
        {"a segment of another size", QStringLiteral("320x240"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString base = segment("base.mp4", 1, "red");
        const QString second = folder + QStringLiteral("/base (часть 2).mp4");
        // Made directly, because segment() has a fixed picture size and this case varies it. Rate
        // and tone stay the same, so only the size differs.
        ASSERT_EQ(makeColourClip(second, {"green", "green"}, c.secondSize, 30, 440, 0.3), QString());
        const QString third = segment("base (часть 3).mp4", 1, "blue");
        // Collected before the join, which deletes the later parts and replaces the base.
        QStringList packets;
        for (const QString& part : {base, second, third})
            packets += videoPackets(part);
        // 1 + 2 + 1 s at 30 pictures a second, one packet each, makes 120.
        ASSERT_EQ(packets.size(), 4 * 30);

        const auto joined = QCoro::waitFor(Recorder::join({base, second, third}, base));
        ASSERT_TRUE(joined.ok()) << joined.error().message.toStdString();
        EXPECT_NEAR(duration(base), 4.0, 2.0 / 30 + 0.05);
        EXPECT_EQ(hiddenFiles(), QStringList());
        const QStringList after = videoPackets(base);
        if (c.copied) {
            // Hash for hash and in the same order: the joined file holds the original packets of
            // all three parts.
            EXPECT_EQ(after, packets) << "the pictures were encoded again";
        } else {
            // Encoded anew, the recording keeps its 120 pictures, but their stored bytes are
            // different.
            EXPECT_EQ(after.size(), packets.size());
            EXPECT_NE(after, packets);
            EXPECT_GT(frameAt(base, 2.0, 160, 120).at(80, 60)[1], 100) << "the bigger part is scaled to fit";
        }
        for (double at = 0.1; at < 3.8; at += 0.2)
            EXPECT_GT(rms(samplesBetween(base, at, at + 0.1)), 0.05) << "silence at " << at;
        QFile::remove(base);
    }
}
