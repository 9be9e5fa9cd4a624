#include "platform/DesktopEntries.h"
#include "platform/Folders.h"
#include "support/FileTools.h"

#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(DesktopEntries, WindowClassFindsItsEntry)
{
    const QString folder = Folders::applicationSupport() + u"/applications/"_s;
    QDir(folder).removeRecursively();
    writeFile(folder + u"org.example.Notes.desktop"_s,
        "[Desktop Entry]\nName=Notes\nName[ru]=Заметки\nStartupWMClass=NotesWindow\n[Desktop Action new]\nName=New\n");
    writeFile(folder + u"gimp.desktop"_s, "[Desktop Entry]\nName=GNU Image Manipulation Program\n");
    writeFile(
        folder + u"org.keepassxc.KeePassXC.desktop"_s, "[Desktop Entry]\nName=KeePassXC\nName[ru_RU]=КиПасИксЦе\n");
    writeFile(folder + u"kde/org.kde.kate.desktop"_s, "[Desktop Entry]\nName=Kate\n");
    writeFile(folder + u"hidden.desktop"_s, "[Desktop Entry]\nName=Hidden\nHidden=true\n");

    struct Case {
        QString instance;
        QString className;
        std::optional<QString> id;
        QString name;
    } cases[] = {
        {u"notes"_s, u"NotesWindow"_s, u"org.example.Notes"_s, u"Заметки"_s},
        {u"gimp-2.10"_s, u"Gimp"_s, u"gimp"_s, u"GNU Image Manipulation Program"_s},
        {u"keepassxc"_s, u"KeePassXC"_s, u"org.keepassxc.KeePassXC"_s, u"КиПасИксЦе"_s},
        {u"hidden"_s, u"Hidden"_s, std::nullopt, {}},
        {u"unknown"_s, u"Unknown"_s, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto entry = DesktopEntries::byWindowClass(c.instance, c.className);
        ASSERT_EQ(entry.has_value(), c.id.has_value()) << c.className.toStdString();
        if (!entry)
            continue;
        EXPECT_EQ(entry->id, *c.id);
        EXPECT_EQ(entry->name, c.name);
    }
    EXPECT_EQ(DesktopEntries::byId(u"/usr/share/applications/kde-org.kde.kate.desktop"_s)->name, u"Kate"_s);

    // A new entry is seen without a restart (once the folder's time stamp moved on).
    QThread::msleep(50);
    writeFile(folder + u"org.example.Later.desktop"_s, "[Desktop Entry]\nName=Later\n");
    EXPECT_TRUE(DesktopEntries::byId(u"org.example.Later"_s));
}

} // namespace
