// The autostart entry: its command line quoted for the Desktop Entry format, and what counts
// as switched on.
#include "platform/LoginItem.h"
#include "support/FileTools.h"

#include <QFile>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

TEST(LoginItem, ExecQuotesAndEscapesThePath)
{
    struct Case {
        const char* path;
        const char* exec;
    };
    for (const Case& c : {
             Case {"/usr/bin/quobix", R"("/usr/bin/quobix")"},
             Case {"/home/анна/My Apps/quobix", R"("/home/анна/My Apps/quobix")"},
             Case {"/opt/$HOME/`x`/a\"b", R"("/opt/\\$HOME/\\`x\\`/a\\"b")"},
             Case {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
             Case {"/opt/100%/q", R"("/opt/100%%/q")"},
         }) {
        EXPECT_EQ(LoginItem::execLine(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
    }
}

TEST(LoginItem, AWeirdPathStillGivesAValidEntry)
{
    const QString executable = QStringLiteral("/opt/Мои программы/$quobix \"100%\"/quobix");
    ASSERT_TRUE(LoginItem::setEnabled(true, executable).ok());
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {LoginItem::entryPath()});
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    ASSERT_TRUE(LoginItem::setEnabled(false, executable).ok());
    EXPECT_FALSE(QFile::exists(LoginItem::entryPath()));
    // Switching off what is not there is no failure.
    EXPECT_TRUE(LoginItem::setEnabled(false, executable).ok());
}

TEST(LoginItem, HiddenEntriesCountAsOff)
{
    struct Case {
        const char* text;
        bool on;
    };
    for (const Case& c : {
             Case {"[Desktop Entry]\nType=Application\nExec=quobix\n", true},
             Case {"[Desktop Entry]\nType=Application\nHidden=true\nExec=quobix\n", false},
             Case {"[Desktop Entry]\nHidden = true\n", false},
             Case {"[Desktop Entry]\nHidden=false\n", true},
             Case {"[Desktop Entry]\nExec=quobix\n[Desktop Action x]\nHidden=true\n", true},
         }) {
        ASSERT_TRUE(writeFile(LoginItem::entryPath(), c.text));
        EXPECT_EQ(LoginItem::isEnabled(), c.on) << c.text;
    }
    QFile::remove(LoginItem::entryPath());
    EXPECT_FALSE(LoginItem::isEnabled());
}
