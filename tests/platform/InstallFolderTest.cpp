// Facts about the install folder: its identity and whether it may be replaced in place.
#include "platform/InstallFolder.h"
#include "platform/Folders.h"
#include "platform/ToolProcess.h"
#include "support/FileTools.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(InstallFolderTest, Identity)
{
    QTemporaryDir root;
    const QString folder = root.filePath("app");
    const struct {
        const char* name;
        QByteArray text;
        std::optional<InstallFolder::Identity> identity;
    } rows[] = {
        {"both", "id=ru.quobix.mac\nversion=1.5\n", InstallFolder::Identity {"ru.quobix.mac", "1.5"}},
        {"spaces and order", "version = 2.0-beta\r\n id = ru.quobix.mac \n",
            InstallFolder::Identity {"ru.quobix.mac", "2.0-beta"}},
        {"no version", "id=ru.quobix.mac\n", InstallFolder::Identity {"ru.quobix.mac", ""}},
        {"no id", "version=1.5\n", std::nullopt},
        {"not ours",
            "\x7f"
            "ELF binary",
            std::nullopt},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(writeFile(folder + "/identity", row.text));
        EXPECT_EQ(InstallFolder::identity(folder), row.identity) << row.name;
    }
    EXPECT_EQ(InstallFolder::identity(root.filePath("missing")), std::nullopt);
    const InstallFolder::Identity written {"ru.quobix.mac", "3.1"};
    ASSERT_TRUE(writeFile(folder + "/identity", InstallFolder::identityText(written)));
    EXPECT_EQ(InstallFolder::identity(folder), written);
}

TEST(InstallFolderTest, ReplaceableOnlyAsAWritableInstall)
{
    QTemporaryDir root;
    const QString folder = root.filePath("parent/quobix-app");
    ASSERT_TRUE(writeFile(folder + "/identity", "id=ru.quobix.mac\nversion=1.4\n"));
    EXPECT_TRUE(InstallFolder::isReplaceable(folder));
    EXPECT_FALSE(InstallFolder::isReplaceable(root.filePath("parent")));  // no identity
    EXPECT_FALSE(InstallFolder::isReplaceable(root.filePath("nowhere"))); // missing
    EXPECT_FALSE(InstallFolder::isReplaceable("/mnt/quobix-app"));
    // A parent folder that cannot be written (immutable: root cannot write it either).
    ASSERT_TRUE(ToolProcess::run("chattr", {"+i", root.filePath("parent")}, 5000).succeeded());
    EXPECT_FALSE(InstallFolder::isReplaceable(folder));
    ToolProcess::run("chattr", {"-i", root.filePath("parent")}, 5000);
    // The test program runs from a build tree, not from an install.
    EXPECT_EQ(InstallFolder::running(), QString());
    EXPECT_EQ(Folders::forDisplay(QDir::homePath() + "/.local/share"), "~/.local/share");
    EXPECT_EQ(Folders::forDisplay("/opt/quobix"), "/opt/quobix");
    EXPECT_EQ(InstallFolder::programsPlace(), "~/.local/share"); // the test's XDG_DATA_HOME
}

} // namespace
