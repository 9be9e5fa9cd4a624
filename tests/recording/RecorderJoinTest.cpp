// Joining segments with real files made by ffmpeg and judged by ffprobe.
#include "platform/FileReplace.h"
#include "platform/Folders.h"
#include "recording/Recorder.h"
#include "support/ChildProcess.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>

#include <qcorotask.h>

#include <gtest/gtest.h>

namespace {

class RecorderJoin : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = Folders::movies() + QStringLiteral("/join-tests");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    void TearDown() override { FileReplace::failOnto({}, {}); }

    // A segment of `seconds` with a tone, as the recorder writes them.
    QString segment(const QString& name, double seconds, const QString& colour)
    {
        const QString path = folder + QLatin1Char('/') + name;
        QStringList colours;
        for (int i = 0; i < int(seconds); ++i)
            colours << colour;
        EXPECT_EQ(makeColourClip(path, colours, "160x120", 30, 440, 0.3), QString());
        return path;
    }
    QStringList hiddenFiles() const { return QDir(folder).entryList({".*.mp4"}, QDir::Files | QDir::Hidden); }
    // The MD5 of every picture packet of the file as stored, in order.
    static QStringList videoPackets(const QString& path)
    {
        const ChildResult hashed = runProgram(QStringLiteral("ffmpeg"),
            {"-v", "error", "-i", path, "-map", "0:v", "-c", "copy", "-f", "framemd5", "-"},
            QProcessEnvironment::systemEnvironment());
        QStringList hashes;
        for (const QByteArray& line : hashed.out.split('\n')) {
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
    const auto one = QCoro::waitFor(Recorder::join({missing}, missing));
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one.value(), missing);
}

TEST_F(RecorderJoin, PartsThatDoNotLoadAreSkipped)
{
    const QString broken = folder + QStringLiteral("/base.mp4");
    QFile(broken).open(QIODevice::WriteOnly);
    const QString second = segment("base (часть 2).mp4", 1, "blue");
    const auto joined = QCoro::waitFor(Recorder::join({broken, second}, broken));
    ASSERT_TRUE(joined.ok());
    EXPECT_EQ(joined.value(), second);
    EXPECT_TRUE(QFile::exists(broken)) << "nothing is deleted";
    EXPECT_TRUE(QFile::exists(second));

    const QString alsoBroken = folder + QStringLiteral("/other.mp4");
    QFile(alsoBroken).open(QIODevice::WriteOnly);
    const auto nothing = QCoro::waitFor(Recorder::join({broken, alsoBroken}, broken));
    ASSERT_FALSE(nothing.ok());
    EXPECT_EQ(nothing.error().message, QStringLiteral("Запись не удалась: в записи нет кадров"));
}

TEST_F(RecorderJoin, ThreePartsBecomeOneFileAtTheBase)
{
    const QString base = segment("base.mp4", 1, "red");
    const QString second = segment("base (часть 2).mp4", 2, "green");
    const QString third = segment("base (часть 3).mp4", 1, "blue");
    const auto joined = QCoro::waitFor(Recorder::join({base, second, third}, base));
    ASSERT_TRUE(joined.ok()) << joined.error().message.toStdString();
    EXPECT_EQ(joined.value(), base);
    EXPECT_NEAR(duration(base), 4.0, 2.0 / 30 + 0.05);
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_FALSE(QFile::exists(third));
    EXPECT_EQ(hiddenFiles(), QStringList());
    // Each part's picture where it belongs, and the sound throughout.
    EXPECT_GT(frameAt(base, 0.5, 160, 120).at(80, 60)[0], 200);
    EXPECT_GT(frameAt(base, 2.0, 160, 120).at(80, 60)[1], 100);
    EXPECT_GT(frameAt(base, 3.5, 160, 120).at(80, 60)[2], 200);
    for (double at = 0.1; at < 3.8; at += 0.2)
        EXPECT_GT(rms(samplesBetween(base, at, at + 0.1)), 0.05) << "silence at " << at;
}

TEST_F(RecorderJoin, AFailedMoveKeepsEverySegmentUnderItsName)
{
    const QString base = segment("base.mp4", 1, "red");
    const QString second = segment("base (часть 2).mp4", 1, "green");
    const QByteArray before = [&] {
        QFile f(base);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    FileReplace::failOnto(base, QStringLiteral("нет места на диске"));
    const auto joined = QCoro::waitFor(Recorder::join({base, second}, base));
    ASSERT_FALSE(joined.ok());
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
        ASSERT_EQ(makeColourClip(second, {"green", "green"}, c.secondSize, 30, 440, 0.3), QString());
        const QString third = segment("base (часть 3).mp4", 1, "blue");
        QStringList packets;
        for (const QString& part : {base, second, third})
            packets += videoPackets(part);
        ASSERT_EQ(packets.size(), 4 * 30);

        const auto joined = QCoro::waitFor(Recorder::join({base, second, third}, base));
        ASSERT_TRUE(joined.ok()) << joined.error().message.toStdString();
        EXPECT_NEAR(duration(base), 4.0, 2.0 / 30 + 0.05);
        EXPECT_EQ(hiddenFiles(), QStringList());
        const QStringList after = videoPackets(base);
        if (c.copied) {
            EXPECT_EQ(after, packets) << "the pictures were encoded again";
        } else {
            EXPECT_EQ(after.size(), packets.size());
            EXPECT_NE(after, packets);
            EXPECT_GT(frameAt(base, 2.0, 160, 120).at(80, 60)[1], 100) << "the bigger part is scaled to fit";
        }
        for (double at = 0.1; at < 3.8; at += 0.2)
            EXPECT_GT(rms(samplesBetween(base, at, at + 0.1)), 0.05) << "silence at " << at;
        QFile::remove(base);
    }
}
