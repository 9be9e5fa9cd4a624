/*
 * Checks how the visibility of desktop icons is read and switched. The conversion of stored
 * values, tool output and desktop names is tested directly, with no process started. The switch
 * itself is run against fake settings tools, shell scripts in a temporary directory that share one
 * log and one set of state files. A test seeds the state files, asks or toggles the switch, then
 * compares the log and the files with what it expects. Because the scripts share these files,
 * several cases in one test need them cleared in between.
 */
#include "shots/DesktopIconSwitch.h"
#include "shots/DesktopIconValue.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

using Desktop = DesktopIconSwitch::Desktop;

TEST(DesktopIconValue, StoredValuesThatMeanHidden)
{
    // Only a stored "off" value counts as hidden; a missing or unrecognised one counts as shown.
    // Numbers hide only at 0, so 2 and -1 are shown. Words match in different letter cases (NO,
    // False) but are not trimmed, so " no" with its leading space is shown. The date stands for a
    // type that is neither a switch, a number nor text.
    const struct {
        const char* name;
        QVariant stored;
        bool hidden;
    } cases[] = {
        {"absent", QVariant(), false},
        {"true", true, false},
        {"false", false, true},
        {"number 1", 1, false},
        {"number 0", 0, true},
        {"number 0 as 64-bit", qlonglong(0), true},
        {"number 2", 2, false},
        {"number -1", -1, false},
        {"string 0", QStringLiteral("0"), true},
        {"string NO", QStringLiteral("NO"), true},
        {"string False", QStringLiteral("False"), true},
        {"string yes", QStringLiteral("yes"), false},
        {"string with spaces", QStringLiteral(" no"), false},
        {"empty string", QString(), false},
        {"date", QDateTime::currentDateTimeUtc(), false},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, as the rows share one expectation line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopIconValue::meansHidden(c.stored), c.hidden);
    }
}

TEST(DesktopIconValue, ToolOutputBecomesTypedValue)
{
    // Blank output must give an invalid QVariant, the same "absent" value that the table above
    // reads as not hidden.
    EXPECT_FALSE(DesktopIconValue::fromToolOutput("").isValid());
    EXPECT_FALSE(DesktopIconValue::fromToolOutput(" \n").isValid());
    EXPECT_EQ(DesktopIconValue::fromToolOutput("true\n"), QVariant(true));
    EXPECT_EQ(DesktopIconValue::fromToolOutput("false\n"), QVariant(false));
    // Numbers are expected as 64-bit values, which is why the table above also has a 64-bit 0.
    EXPECT_EQ(DesktopIconValue::fromToolOutput("0\n"), QVariant(qlonglong(0)));
    EXPECT_EQ(DesktopIconValue::fromToolOutput("2\n"), QVariant(qlonglong(2)));
    // Text that is neither a truth value nor a number loses its line end but keeps its single
    // quotes, so code that needs the bare text has to strip them itself.
    EXPECT_EQ(DesktopIconValue::fromToolOutput("'files'\n"), QVariant(QStringLiteral("'files'")));
}

TEST(DesktopIconSwitch, DesktopFromEnvironment)
{
    // The value is a colon-separated list, and a known desktop may stand after another entry:
    // "ubuntu:GNOME" is GNOME. An entry such as "ubuntu" decides nothing alone, so the Unity list
    // gives None, as do an unknown name and an empty value.
    const struct {
        const char* value;
        Desktop desktop;
    } cases[] = {
        {"XFCE", Desktop::Xfce},
        {"X-Cinnamon", Desktop::Cinnamon},
        {"MATE", Desktop::Mate},
        {"ubuntu:GNOME", Desktop::Gnome},
        {"Unity:Unity7:ubuntu", Desktop::None},
        {"openbox", Desktop::None},
        {"", Desktop::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DesktopIconSwitch::desktopFrom(QString::fromLatin1(c.value)), c.desktop);
    }
}

// Settings tools of the desktops, written as small shell scripts that keep each setting in a
// file of its own ("state.<key>") and append every argument list they get (each argument in
// brackets) to a log.
class DesktopIconTools : public testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs without its
    // directory.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Puts a common logging head before the body and returns the script's path. A body finds the
    // state files through the shell variable "state": with "$state.$3" and the key "style" it
    // reaches "state.style". The log line is written before the body runs, so a run that fails or
    // is killed in its body is still counted.
    QString writeTool(const QString& name, const QString& body)
    {
        const QString file = path(name);
        QFile script(file);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // The paths are filled in before the body is appended, so a percent sign in a body is
        // never taken for a placeholder.
        const QString text
            = QStringLiteral("#!/bin/sh\nstate='%1'\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >>'%2'\n"
                             "echo >>'%2'\n")
                  .arg(path(QStringLiteral("state")), path(QStringLiteral("log")))
            + body;
        script.write(text.toUtf8());
        // Closing writes out the buffered text and must come before the first run: Linux refuses
        // to execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }

    // Replaces any earlier value of the key. No line end is written, unlike the scripts' echo;
    // state() trims, so both compare equal.
    void setState(const QString& key, const QByteArray& value)
    {
        QFile file(path(QStringLiteral("state.") + key));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(value);
    }

    // A missing file gives "<absent>", which differs from an empty one. A table row can thus
    // demand that a key was not created.
    QByteArray state(const QString& key) const
    {
        QFile file(path(QStringLiteral("state.") + key));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("<absent>");
    }

    // Removes the settings and the log but leaves the tool scripts, whose names match neither
    // pattern.
    void clear()
    {
        for (const QString& name : QDir(m_dir.path()).entryList({"state.*", "log"}, QDir::Files))
            QFile::remove(path(name));
    }

    // Returns one entry per tool run, oldest first, such as
    // "[get][org.nemo.desktop][desktop-layout]". No log file means that no tool has run, hence the
    // empty list.
    QStringList log() const
    {
        QFile file(path(QStringLiteral("log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Writes the three fakes afresh and returns their paths. The gsettings fake files a value
    // under its key alone and ignores the schema, so Nemo's and MATE's "show-desktop-icons" are
    // the same file here. The gnome-extensions fake names another extension in every listing, so
    // output that is merely not empty doesn't prove that the wanted one is there.
    DesktopIconSwitch::Tools tools()
    {
        DesktopIconSwitch::Tools tools;
        // gsettings get|set SCHEMA KEY [VALUE]; getting a key the schema lacks fails.
        tools.gsettings = writeTool(QStringLiteral("gsettings"),
            QStringLiteral("case \"$1\" in get) [ -f \"$state.$3\" ] || exit 1; cat \"$state.$3\";;\n"
                           "set) echo \"$4\" >\"$state.$3\";; esac\n"));
        // xfconf-query … -s VALUE writes; without -s it prints, failing for a missing property.
        tools.xfconfQuery = writeTool(QStringLiteral("xfconf-query"),
            QStringLiteral("while [ $# -gt 0 ]; do if [ \"$1\" = -s ]; then echo \"$2\" >\"$state.style\"; "
                           "exit 0; fi; shift; done\n"
                           "[ -f \"$state.style\" ] || exit 1\ncat \"$state.style\"\n"));
        // "state.ding": absent when the extension is not installed, else on or off.
        tools.gnomeExtensions = writeTool(QStringLiteral("gnome-extensions"),
            QStringLiteral("case \"$1\" in list) echo other@example.org; [ -f \"$state.ding\" ] || exit 0;\n"
                           "  if [ \"$2\" != --enabled ] || [ \"$(cat \"$state.ding\")\" = on ]; then "
                           "echo ding@rastersoft.com; fi;;\n"
                           "enable) echo on >\"$state.ding\";; disable) echo off >\"$state.ding\";; esac\n"
                           "exit 0\n"));
        return tools;
    }

    QTemporaryDir m_dir;
};

// Each desktop from each state: the first switch's tool runs and settings, then a second switch
// puts the icons back the way the user had them.
TEST_F(DesktopIconTools, EachDesktopSwitchesAndRestoresItsOwnSetting)
{
    // Expected log lines, in the form the scripts write. The -n and -t arguments let xfconf-query
    // create a property that doesn't exist yet, which the case with nothing stored relies on; the
    // fake itself only looks for -s.
    const QString xfceRead = "[-c][xfce4-desktop][-p][/desktop-icons/style]";
    const QString xfceWrite = xfceRead + "[-n][-t][int][-s]";
    // Nemo's layout key is asked first. Only when that read fails does the old key get read, as
    // the case of the old Nemo shows.
    const QString layoutGet = "[get][org.nemo.desktop][desktop-layout]";
    const QString oldGet = "[get][org.nemo.desktop][show-desktop-icons]";
    const struct {
        const char* label;
        const char* desktop;
        std::map<QString, QByteArray> initial; // absent: nothing stored yet
        // Also fixes the two results: the first switch must report the opposite, the second this
        // value again.
        bool hiddenBefore;
        // The usual pattern is read, write, read back, so the reported state rests on a fresh read
        // after the write.
        QStringList firstLog; // the first switch's tool runs
        std::map<QString, QByteArray> afterFirst;
        // Holds Nemo's layout without the quotes of gsettings: 'true::true' is kept as true::true.
        // It is empty when there was nothing worth keeping, as when the icons were already hidden.
        QString earlierAfterFirst; // what the switch keeps for showing
        // Not always equal to the initial state. Xfce with nothing stored ends at an explicit 2,
        // and the hidden Nemo gains the old key as false.
        std::map<QString, QByteArray> afterSecond;
    } cases[] = {
        {"Xfce style 1 comes back as 1", "XFCE", {{"style", "1"}}, false, {xfceRead, xfceWrite + "[0]", xfceRead},
            {{"style", "0"}}, "1", {{"style", "1"}}},
        {"Xfce with nothing stored shows files", "XFCE", {}, false, {xfceRead, xfceWrite + "[0]", xfceRead},
            {{"style", "0"}}, "", {{"style", "2"}}},
        {"Xfce hidden, nothing kept, shows files", "XFCE", {{"style", "0"}}, true,
            {xfceRead, xfceWrite + "[2]", xfceRead}, {{"style", "2"}}, "", {{"style", "0"}}},
        {"Nemo's layout comes back as it was", "X-Cinnamon",
            {{"desktop-layout", "'true::true'"}, {"show-desktop-icons", "true"}}, false,
            {layoutGet, "[set][org.nemo.desktop][desktop-layout]['false::false']",
                "[set][org.nemo.desktop][show-desktop-icons][false]", layoutGet},
            {{"desktop-layout", "'false::false'"}, {"show-desktop-icons", "false"}}, "true::true",
            {{"desktop-layout", "'true::true'"}, {"show-desktop-icons", "true"}}},
        {"Nemo hidden with no layout kept shows the primary screen", "X-Cinnamon",
            {{"desktop-layout", "'false::false'"}}, true,
            {layoutGet, "[set][org.nemo.desktop][desktop-layout]['true::false']",
                "[set][org.nemo.desktop][show-desktop-icons][true]", layoutGet},
            {{"desktop-layout", "'true::false'"}, {"show-desktop-icons", "true"}}, "",
            {{"desktop-layout", "'false::false'"}, {"show-desktop-icons", "false"}}},
        {"an old Nemo has only the old key", "X-Cinnamon", {{"show-desktop-icons", "true"}}, false,
            {layoutGet, oldGet, "[set][org.nemo.desktop][show-desktop-icons][false]", layoutGet, oldGet},
            {{"show-desktop-icons", "false"}, {"desktop-layout", "<absent>"}}, "", {{"show-desktop-icons", "true"}}},
        {"MATE", "MATE", {{"show-desktop-icons", "false"}}, true,
            {"[get][org.mate.background][show-desktop-icons]", "[set][org.mate.background][show-desktop-icons][true]",
                "[get][org.mate.background][show-desktop-icons]"},
            {{"show-desktop-icons", "true"}}, "", {{"show-desktop-icons", "false"}}},
        {"GNOME, extension on", "GNOME", {{"ding", "on"}}, false,
            {"[list]", "[list][--enabled]", "[disable][ding@rastersoft.com]", "[list]", "[list][--enabled]"},
            {{"ding", "off"}}, "", {{"ding", "on"}}},
        {"GNOME, extension off", "GNOME", {{"ding", "off"}}, true,
            {"[list]", "[list][--enabled]", "[enable][ding@rastersoft.com]", "[list]", "[list][--enabled]"},
            {{"ding", "on"}}, "", {{"ding", "off"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this a row would see the keys of the row before: a leftover "desktop-layout"
        // would keep the old Nemo row from falling back to the old key.
        clear();
        for (const auto& [key, value] : c.initial)
            setState(key, value);
        const DesktopIconSwitch icons(QString::fromLatin1(c.desktop), tools(), 5000);
        EXPECT_EQ(icons.hidden(), c.hiddenBefore);
        // Asking hidden() has already run tools; dropping their lines leaves the log with the runs
        // of the toggle alone.
        QFile::remove(path(QStringLiteral("log")));

        const DesktopIconSwitch::Toggled first = icons.toggle();
        EXPECT_EQ(log(), c.firstLog);
        EXPECT_EQ(first.hidden, !c.hiddenBefore);
        EXPECT_EQ(first.earlier, c.earlierAfterFirst);
        for (const auto& [key, value] : c.afterFirst)
            EXPECT_EQ(state(key), value) << key.toStdString();

        // The kept value is what brings a user's own choice back. For Xfce style 1 the first
        // switch writes 0 and returns "1", and this one writes 1; with an empty value it would
        // write 2, as the next row expects.
        const DesktopIconSwitch::Toggled second = icons.toggle(first.earlier);
        EXPECT_EQ(second.hidden, c.hiddenBefore);
        for (const auto& [key, value] : c.afterSecond)
            EXPECT_EQ(state(key), value) << key.toStdString();
    }
}

TEST_F(DesktopIconTools, DesktopWithoutIconsRunsNothing)
{
    // The tools work here, so the empty log at the end shows that none was started, not that
    // starting one failed.
    const DesktopIconSwitch icons(QStringLiteral("openbox"), tools(), 5000);
    EXPECT_FALSE(icons.hidden());
    EXPECT_FALSE(icons.toggle().hidden);
    EXPECT_FALSE(icons.hidden());
    EXPECT_TRUE(log().isEmpty());
}

// GNOME without the extension installed draws no icons: they are not hidden, and switching
// neither enables nor disables anything.
TEST_F(DesktopIconTools, GnomeWithoutTheExtensionInstalledHasNoIcons)
{
    const DesktopIconSwitch icons(QStringLiteral("ubuntu:GNOME"), tools(), 5000);
    EXPECT_FALSE(icons.hidden());
    EXPECT_FALSE(icons.toggle().hidden);
    // One line comes from hidden() and one from toggle(). Once the plain list lacks the extension,
    // neither goes on to ask for the enabled ones.
    EXPECT_EQ(log(), (QStringList {"[list]", "[list]"}));
    EXPECT_EQ(state("ding"), "<absent>");
}

TEST_F(DesktopIconTools, MissingToolCountsAsShownAndSwitchesNothing)
{
    // Starting these programs fails outright, unlike a fake that runs and exits with an error.
    DesktopIconSwitch::Tools missing;
    missing.gsettings = path(QStringLiteral("no-such-tool"));
    missing.xfconfQuery = path(QStringLiteral("no-such-tool"));
    missing.gnomeExtensions = path(QStringLiteral("no-such-tool"));
    for (const char* desktop : {"MATE", "X-Cinnamon", "XFCE", "GNOME"}) {
        SCOPED_TRACE(desktop);
        const DesktopIconSwitch icons(QString::fromLatin1(desktop), missing, 5000);
        EXPECT_FALSE(icons.hidden());
        // Even with an earlier value to restore, the result must report the icons as shown, not
        // the state the switch was aiming for.
        EXPECT_FALSE(icons.toggle("2").hidden);
        EXPECT_FALSE(icons.hidden());
    }
}

TEST_F(DesktopIconTools, HungToolIsStoppedAtTheTimeLimit)
{
    DesktopIconSwitch::Tools hung;
    // With exec the sleep replaces the shell, so stopping the started process ends the sleep too.
    // Otherwise a child could live on and hold the output pipe open.
    hung.gsettings = writeTool(QStringLiteral("gsettings"), QStringLiteral("exec sleep 30\n"));
    const DesktopIconSwitch icons(QStringLiteral("X-Cinnamon"), hung, 300);

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(icons.hidden());
    icons.toggle(); // two reads, a write of the old key and two reads back, each cut off
    // Seven runs at 300 ms take about 2.1 s, which leaves room for a slow machine, while a single
    // sleep left to finish would take 30 s.
    EXPECT_LT(clock.elapsed(), 8000);
    // Two reads from hidden(), the layout and then the old key, and five runs from toggle().
    EXPECT_EQ(log().size(), 7);
}

} // namespace
