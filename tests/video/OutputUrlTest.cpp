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
// it was written.
TEST(OutputUrl, PublishingNamesTheExportWithoutReplacingAnything)
{
    QTemporaryDir folder(QDir::homePath() + "/out-XXXXXX");
    const QString first = VideoCut::outputURL(folder.filePath("rec.mp4"));
    ASSERT_TRUE(writeFile(VideoCut::reservationOf(first), "movie"));
    EXPECT_EQ(VideoCut::publish(first), std::nullopt);
    EXPECT_EQ(contents(first), "movie");
    EXPECT_FALSE(QFileInfo::exists(VideoCut::reservationOf(first)));

    const QString second = VideoCut::outputURL(folder.filePath("rec.mp4"));
    ASSERT_EQ(second, folder.filePath("rec (монтаж 2).mp4"));
    ASSERT_TRUE(writeFile(VideoCut::reservationOf(second), "ours"));
    ASSERT_TRUE(writeFile(second, "someone else's"));
    EXPECT_NE(VideoCut::publish(second), std::nullopt);
    EXPECT_EQ(contents(second), "someone else's");
    EXPECT_EQ(contents(VideoCut::reservationOf(second)), "ours");
}

} // namespace
