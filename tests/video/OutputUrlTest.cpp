#include "support/FileTools.h"
#include "support/QtPrinters.h"
#include "video/VideoCut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(OutputUrl, TakesTheFirstFreeEditedNameAndReservesItHidden)
{
    struct Case {
        const char* source;
        QStringList present;
        const char* expected;
    };
    const Case cases[] = {
        {"talk.mov", {}, "talk (монтаж).mp4"},
        {"clip.mov", {"clip (монтаж).mp4", "clip (монтаж 2).mp4"}, "clip (монтаж 3).mp4"},
        {"a.b.webm", {"a.b (монтаж).mp4"}, "a.b (монтаж 2).mp4"},
        {"gap.mp4", {"gap (монтаж 2).mp4"}, "gap (монтаж).mp4"},
        {"запись.mp4", {"запись (монтаж).mp4"}, "запись (монтаж 2).mp4"},
        {"held.mp4", {".held (монтаж).mp4"}, "held (монтаж 2).mp4"},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder(QDir::homePath() + "/out-XXXXXX");
        for (const QString& name : c.present)
            ASSERT_TRUE(writeFile(folder.filePath(name), "keep " + name.toUtf8()));
        const QString chosen = VideoCut::outputURL(folder.filePath(c.source));
        EXPECT_EQ(chosen, folder.filePath(c.expected)) << c.source;
        EXPECT_FALSE(QFileInfo::exists(chosen)) << "nothing under the visible name until the export is whole";
        const QString reservation = VideoCut::reservationOf(chosen);
        EXPECT_EQ(QFileInfo(reservation).fileName(), "." + QFileInfo(chosen).fileName());
        EXPECT_TRUE(QFileInfo(reservation).isFile()) << "reserved";
        EXPECT_EQ(QFileInfo(reservation).size(), 0);
        for (const QString& name : c.present)
            EXPECT_EQ(contents(folder.filePath(name)), "keep " + name.toUtf8()) << "untouched";
    }
}

TEST(OutputUrl, TwoCallsNeverShareAName)
{
    QTemporaryDir folder(QDir::homePath() + "/out-XXXXXX");
    const QString first = VideoCut::outputURL(folder.filePath("rec.mp4"));
    const QString second = VideoCut::outputURL(folder.filePath("rec.mp4"));
    EXPECT_EQ(first, folder.filePath("rec (монтаж).mp4"));
    EXPECT_EQ(second, folder.filePath("rec (монтаж 2).mp4"));
}

// The finished export takes its visible name, but never over a file that appeared there while
// it was written: it takes the next free name of the same rule instead, never a lower one.
TEST(OutputUrl, PublishingNamesTheExportWithoutReplacingAnything)
{
    struct Case {
        const char* name;
        QStringList appeared; // files (or other exports' reservations) made while ours was written
        const char* expected;
    };
    const Case cases[] = {
        {"free", {}, "rec (монтаж).mp4"},
        {"taken meanwhile", {"rec (монтаж).mp4"}, "rec (монтаж 2).mp4"},
        {"the next ones taken or reserved",
            {"rec (монтаж).mp4", "rec (монтаж 2).mp4", ".rec (монтаж 3).mp4", "rec (монтаж 4).mp4"},
            "rec (монтаж 5).mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder(QDir::homePath() + "/out-XXXXXX");
        const QString source = folder.filePath("rec.mp4");
        const QString output = VideoCut::outputURL(source);
        ASSERT_EQ(output, folder.filePath("rec (монтаж).mp4"));
        ASSERT_TRUE(writeFile(VideoCut::reservationOf(output), "ours"));
        for (const QString& name : c.appeared)
            ASSERT_TRUE(writeFile(folder.filePath(name), "someone else's " + name.toUtf8()));

        const Result<QString> named = VideoCut::publish(source, output);
        ASSERT_TRUE(named.ok()) << named.error().message.toStdString();
        EXPECT_EQ(named.value(), folder.filePath(c.expected));
        EXPECT_EQ(contents(named.value()), "ours");
        EXPECT_FALSE(QFileInfo::exists(VideoCut::reservationOf(output)));
        for (const QString& name : c.appeared)
            EXPECT_EQ(contents(folder.filePath(name)), "someone else's " + name.toUtf8()) << "untouched";
    }

    // A later export whose name was taken skips the lower names freed meanwhile.
    QTemporaryDir folder(QDir::homePath() + "/out-XXXXXX");
    const QString source = folder.filePath("rec.mp4");
    ASSERT_TRUE(writeFile(folder.filePath("rec (монтаж).mp4"), "first"));
    const QString output = VideoCut::outputURL(source);
    ASSERT_EQ(output, folder.filePath("rec (монтаж 2).mp4"));
    ASSERT_TRUE(writeFile(VideoCut::reservationOf(output), "ours"));
    ASSERT_TRUE(QFile::remove(folder.filePath("rec (монтаж).mp4")));
    ASSERT_TRUE(writeFile(output, "someone else's"));
    const Result<QString> named = VideoCut::publish(source, output);
    ASSERT_TRUE(named.ok());
    EXPECT_EQ(named.value(), folder.filePath("rec (монтаж 3).mp4"));
}

// Where no name can be given (here the next name no longer fits the file system's 255 bytes),
// the finished file stays whole in its hidden reservation and the reason says why.
TEST(OutputUrl, AnExportThatCanTakeNoNameStaysHidden)
{
    QTemporaryDir folder(QDir::homePath() + "/out-XXXXXX");
    // ".name (монтаж).mp4" is exactly 255 bytes: "name (монтаж 2).mp4" is one too many.
    const QString name = QString(235, QLatin1Char('a'));
    const QString source = folder.filePath(name + ".mp4");
    const QString output = VideoCut::outputURL(source);
    ASSERT_EQ(output, folder.filePath(name + " (монтаж).mp4"));
    ASSERT_EQ(QFile::encodeName(QFileInfo(VideoCut::reservationOf(output)).fileName()).size(), 255);
    ASSERT_TRUE(writeFile(VideoCut::reservationOf(output), "ours"));
    ASSERT_TRUE(writeFile(output, "someone else's"));

    const Result<QString> named = VideoCut::publish(source, output);
    ASSERT_FALSE(named.ok());
    EXPECT_EQ(named.error().message, "слишком длинное имя файла");
    EXPECT_EQ(contents(VideoCut::reservationOf(output)), "ours");
    EXPECT_EQ(contents(output), "someone else's");
}

} // namespace
