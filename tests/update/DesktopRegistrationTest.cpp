// The desktop entry, bus activation file and icons of the install, kept up to date at launch.
#include "UpdateTestKit.h"

#include "update/DesktopRegistration.h"

#include <QImage>

namespace {

// Names the four files that refresh() maintains outside the install folder, in the order it
// reports them.
class DesktopRegistrationTest : public UpdateTest {
protected:
    QString entry() const { return Folders::applicationSupport() + "/applications/ru.quobix.mac.desktop"; }
    // The underscore keeps this from hiding the fixture's own `service` member.
    QString service_() const { return Folders::applicationSupport() + "/dbus-1/services/ru.quobix.mac.service"; }
    QString icon() const { return Folders::applicationSupport() + "/icons/hicolor/scalable/apps/ru.quobix.mac.svg"; }
    QString drawn() const { return Folders::applicationSupport() + "/icons/hicolor/256x256/apps/ru.quobix.mac.png"; }
};

TEST_F(DesktopRegistrationTest, WritesWhatDiffersWithTheProgramsFullPath)
{
    // With all four gone, the first refresh has to write, and list, each of them.
    QFile::remove(entry());
    QFile::remove(service_());
    QFile::remove(icon());
    QFile::remove(drawn());
    ASSERT_TRUE(writeFile(install() + "/share/icons/hicolor/scalable/apps/ru.quobix.mac.svg", "<svg/>"));

    const QString program = install() + "/bin/quobix";
    EXPECT_EQ(DesktopRegistration::refresh(install()), QStringList({entry(), service_(), icon(), drawn()}));
    // Only the program name in each Exec line becomes a full path; arguments such as %U and
    // --action a stay, in the action group as well as the main one.
    EXPECT_EQ(readFileBytes(entry()),
        ("[Desktop Entry]\nName=Quobix\nExec=" + program + " %U\n\n[Desktop Action a]\nExec=" + program
            + " --action a\n")
            .toUtf8());
    EXPECT_EQ(readFileBytes(service_()), ("[D-BUS Service]\nName=ru.quobix.mac\nExec=" + program + "\n").toUtf8());
    EXPECT_EQ(readFileBytes(icon()), "<svg/>");
    EXPECT_EQ(QImage(drawn()).size(), QSize(256, 256));

    // Nothing changed: nothing written.
    EXPECT_EQ(DesktopRegistration::refresh(install()), QStringList());

    // A new version with another entry, or an entry edited by someone else: brought back.
    ASSERT_TRUE(writeFile(
        install() + "/share/applications/ru.quobix.mac.desktop", "[Desktop Entry]\nExec=quobix\nName=Новое\n"));
    ASSERT_TRUE(writeFile(service_(), "changed"));
    // The entry is rewritten because its source in the install changed, the activation file
    // because its written copy did. The icons still match, so they are not listed.
    EXPECT_EQ(DesktopRegistration::refresh(install()), QStringList({entry(), service_()}));
    EXPECT_EQ(readFileBytes(entry()), ("[Desktop Entry]\nExec=" + program + "\nName=Новое\n").toUtf8());
}

} // namespace
