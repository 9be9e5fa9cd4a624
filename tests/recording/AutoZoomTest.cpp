// Launch-time removal of hidden temporary recordings left by an interrupted rewrite.
#include "recording/AutoZoom.h"

#include "app/prefs/RecSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
}

} // namespace

TEST(AutoZoomLeftovers, RemovesOnlyHiddenUuidMp4Files)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString uuid = QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    struct Case {
        QString name;
        bool removed;
    };
    const Case cases[] = {
        {"." + uuid + ".mp4", true},
        {"." + uuid.toLower() + ".mp4", true},
        {".{" + uuid + "}.mp4", false},
        {"." + uuid + ".MP4", false},
        {uuid + ".mp4", false},
        {"." + uuid + ".mp4.part", false},
        {"." + QString(uuid).remove('-') + ".mp4", false},
        {".not-a-uuid.mp4", false},
        {"Запись 2024-03-05 в 14.07.09.mp4", false},
    };
    for (const Case& c : cases)
        touch(dir.filePath(c.name));
    // A folder of that name and a leftover one level down are not this pass's business.
    ASSERT_TRUE(QDir(dir.path()).mkpath(".ABCDEF01-2345-6789-ABCD-EF0123456789.mp4"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("Уроки/Первый"));
    touch(dir.filePath("Уроки/Первый/." + uuid + ".mp4"));

    AutoZoom::cleanLeftovers(dir.path());

    for (const Case& c : cases)
        EXPECT_EQ(QFile::exists(dir.filePath(c.name)), !c.removed) << c.name.toStdString();
    EXPECT_TRUE(QDir(dir.filePath(".ABCDEF01-2345-6789-ABCD-EF0123456789.mp4")).exists());
    EXPECT_TRUE(QFile::exists(dir.filePath("Уроки/Первый/." + uuid + ".mp4")));
}

TEST(AutoZoomLeftovers, MissingFolderIsLeftAlone)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("Videos/Quobix");
    AutoZoom::cleanLeftovers(missing);
    AutoZoom::cleanLeftovers(QString());
    EXPECT_FALSE(QFileInfo::exists(missing)) << "cleaning never creates the recordings folder";
}

TEST(AutoZoomLeftovers, LessonFoldersAreCleanedToo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString leftover = QStringLiteral(".3f2504e0-4f89-41d3-9a0c-0305e82c3301.mp4");
    const QString lesson = dir.filePath(QStringLiteral("Уроки/Первый урок"));
    const QString deeper = lesson + QStringLiteral("/старое");
    ASSERT_TRUE(QDir().mkpath(deeper));
    for (const QString& folder : {dir.path(), lesson, deeper}) {
        touch(folder + '/' + leftover);
        touch(folder + QStringLiteral("/01.mp4"));
    }
    AutoZoom::cleanRecordingsFolder(dir.path());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(leftover)));
    EXPECT_FALSE(QFileInfo::exists(lesson + '/' + leftover));
    EXPECT_TRUE(QFileInfo::exists(deeper + '/' + leftover)) << "only the lesson folders themselves";
    for (const QString& folder : {dir.path(), lesson, deeper})
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/01.mp4")));
    AutoZoom::cleanRecordingsFolder(dir.filePath(QStringLiteral("missing")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST(AutoZoomLeftovers, FallbackFolderIsCleanedToo)
{
    // "rec.folder" names a place that cannot be made, so the recorder wrote into the fallback;
    // an interrupted pass there leaves its temporary file beside the recording.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString leftover = QStringLiteral("/.3f2504e0-4f89-41d3-9a0c-0305e82c3301.mp4");
    const QString fallback = dir.filePath(QStringLiteral("Видео/Quobix"));
    const QString chosen = dir.filePath(QStringLiteral("unmountable/Записи"));
    ASSERT_TRUE(QDir().mkpath(fallback));
    touch(fallback + leftover);
    touch(fallback + QStringLiteral("/Запись 2024-03-05 в 14.07.09.mp4"));
    ASSERT_TRUE(QDir().mkpath(fallback + QStringLiteral("/Уроки/Первый")));
    touch(fallback + QStringLiteral("/Уроки/Первый") + leftover);

    AutoZoom::cleanRecordingsFolder(chosen, fallback);
    EXPECT_FALSE(QFileInfo::exists(fallback + leftover));
    EXPECT_TRUE(QFileInfo::exists(fallback + QStringLiteral("/Запись 2024-03-05 в 14.07.09.mp4")));
    EXPECT_TRUE(QFileInfo::exists(fallback + QStringLiteral("/Уроки/Первый") + leftover))
        << "lessons never live in the fallback";
    EXPECT_FALSE(QFileInfo::exists(chosen)) << "cleaning never creates a folder";

    // The launch's own call reaches the recorder's fallback (in this test's throw-away home).
    const QString recorderFallback = RecSettings::fallbackFolder();
    ASSERT_TRUE(QDir().mkpath(recorderFallback));
    touch(recorderFallback + leftover);
    AutoZoom::cleanRecordingsFolder(chosen);
    EXPECT_FALSE(QFileInfo::exists(recorderFallback + leftover));

    // Fallback and recordings folder the same: cleaned once, lessons included.
    touch(fallback + leftover);
    AutoZoom::cleanRecordingsFolder(fallback, fallback + QLatin1Char('/'));
    EXPECT_FALSE(QFileInfo::exists(fallback + leftover));
    EXPECT_FALSE(QFileInfo::exists(fallback + QStringLiteral("/Уроки/Первый") + leftover));
}
