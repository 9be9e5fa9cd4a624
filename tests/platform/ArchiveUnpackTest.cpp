// Unpacking archives that came from outside: what is accepted, and that nothing is ever
// written outside the destination.
#include "platform/ArchiveUnpack.h"
#include "support/FileTools.h"
#include "support/ReleaseFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Kind = ArchiveEntry::Kind;
using ArchiveUnpack::Failure;

// Writes small archives entry by entry, unpacks them into a temporary folder and checks both the
// result and the disk. One test covers an archive that must unpack in full, one covers entries
// that must be refused as unsafe, and one covers files that cannot be read as archives. The tests
// share the fixture's paths, and those that loop over rows rewrite the same archive file for each
// row.
class ArchiveUnpackTest : public testing::Test {
protected:
    // The destination sits two levels down, so ".." escapes have somewhere to land that the
    // test can watch.
    QString outside() const { return root.path() + "/a"; }
    QString destination() const { return root.path() + "/a/b"; }
    // Kept beside "a" rather than in it, so clearing outside() leaves it alone and it never shows
    // up in the listing of that folder.
    QString archive() const { return root.path() + "/release.tar.xz"; }

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(destination())); }

    QTemporaryDir root;
};

TEST_F(ArchiveUnpackTest, UnpacksFoldersFilesModesAndInsideLinks)
{
    // No entry exists for app/bin or app/share, so unpacking has to create parent folders itself.
    // The "./" prefix must lead to the same app folder.
    ASSERT_TRUE(writeArchive(archive(),
        {
            {"app", Kind::folder, {}, 0755},
            {"app/bin/quobix", Kind::file, "#!/bin/sh\n", 0755},
            {"./app/share/readme", Kind::file, "text", 0644},
            {"app/empty", Kind::file, {}, 0600},
            {"app/current", Kind::link, {}, 0777, "bin/quobix"},
            {"app/share/up", Kind::link, {}, 0777, "../bin"},
        }));
    const auto result = ArchiveUnpack::unpack(archive(), destination());
    ASSERT_TRUE(result.ok()) << int(result.error());

    const QString app = destination() + "/app";
    EXPECT_EQ(readFileBytes(app + "/bin/quobix"), "#!/bin/sh\n");
    EXPECT_EQ(readFileBytes(app + "/share/readme"), "text");
    EXPECT_TRUE(QFileInfo(app + "/empty").isFile());
    EXPECT_TRUE(QFileInfo(app + "/bin/quobix").isExecutable());
    // symLinkTarget() gives an absolute path, so the relative target "bin/quobix" is compared as
    // resolved from the link's own folder.
    EXPECT_EQ(QFileInfo(app + "/current").symLinkTarget(), app + "/bin/quobix");
    EXPECT_EQ(QFileInfo(app + "/share/up").symLinkTarget(), app + "/bin");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(app + "/empty").constData(), &info), 0);
    // The mask keeps the setuid, setgid and sticky bits too, so a stray special bit fails the
    // check as well as a wrong permission.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(ArchiveUnpackTest, RefusesWhatCouldReachOutsideOrIsNoPlainFile)
{
    // Escapes are aimed at watched places: from a/b, both "app/../../x" and "up/x" through the
    // link to ".." would land at a/x.
    const struct {
        const char* name;
        QList<ArchiveEntry> entries;
    } rows[] = {
        {"dot-dot path", {{"app/../../x", Kind::file, "bad"}}},
        {"dot-dot first", {{"../x", Kind::file, "bad"}}},
        {"absolute path", {{QDir(root.path()).filePath("abs"), Kind::file, "bad"}}},
        {"absolute link", {{"app/etc", Kind::link, {}, 0777, "/etc"}}},
        {"link leading up", {{"app/out", Kind::link, {}, 0777, "../../x"}}},
        {"link then file through it", {{"up", Kind::link, {}, 0777, ".."}, {"up/x", Kind::file, "bad"}}},
        {"hard link", {{"app/f", Kind::file, "x"}, {"app/h", Kind::hardLink, {}, 0644, "app/f"}}},
        {"device", {{"app/null", Kind::device, {}, 0666}}},
        {"pipe", {{"app/fifo", Kind::fifo, {}, 0644}}},
        {"setuid", {{"app/bin/quobix", Kind::file, "x", 04755}}},
        {"setgid", {{"app/bin/quobix", Kind::file, "x", 02755}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Whatever an earlier row left behind goes, so a stray file is blamed on the row that
        // wrote it. This removes the destination too, hence the mkpath after it.
        QDir(outside()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(destination()));
        ASSERT_TRUE(writeArchive(archive(), row.entries));
        const auto result = ArchiveUnpack::unpack(archive(), destination());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), Failure::unsafe);
        // Nothing next to the destination, nothing at the root but the archive and "a".
        for (const QString& path : treeOf(outside()))
            EXPECT_TRUE(path == "b" || path.startsWith("b/")) << path.toStdString();
        // Catches the "absolute path" row, whose file would appear here as "abs".
        EXPECT_EQ(
            QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"a", "release.tar.xz"}));
        EXPECT_FALSE(QFileInfo::exists("/etc/../x"));
    }
}

TEST_F(ArchiveUnpackTest, DamagedArchivesAreUnreadable)
{
    ASSERT_TRUE(writeArchive(archive(), {{"app/big", Kind::file, QByteArray(200000, 'q') + QByteArray(50000, 'r')}}));
    // Held in memory because the loop overwrites the archive on disk.
    const QByteArray whole = readFileBytes(archive());

    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"cut short", whole.left(whole.size() / 2)},
        {"not an archive", "just some text, not a tar file at all\n"},
        {"empty file", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(writeFile(archive(), row.bytes));
        const auto result = ArchiveUnpack::unpack(archive(), destination());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), Failure::unreadable);
    }
    // Only failure is required for a missing archive, not a particular reason.
    EXPECT_FALSE(ArchiveUnpack::unpack(root.path() + "/missing.tar.xz", destination()).ok());
}

} // namespace
