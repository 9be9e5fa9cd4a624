#include "shots/DesktopIconSwitch.h"
#include "shots/DesktopIconValue.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Desktop = DesktopIconSwitch::Desktop;

TEST(DesktopIconValue, StoredValuesThatMeanHidden)
{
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
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopIconValue::meansHidden(c.stored), c.hidden);
    }
}

TEST(DesktopIconValue, ToolOutputBecomesTypedValue)
{
    EXPECT_FALSE(DesktopIconValue::fromToolOutput("").isValid());
    EXPECT_FALSE(DesktopIconValue::fromToolOutput(" \n").isValid());
    EXPECT_EQ(DesktopIconValue::fromToolOutput("true\n"), QVariant(true));
    EXPECT_EQ(DesktopIconValue::fromToolOutput("false\n"), QVariant(false));
    EXPECT_EQ(DesktopIconValue::fromToolOutput("0\n"), QVariant(qlonglong(0)));
    EXPECT_EQ(DesktopIconValue::fromToolOutput("2\n"), QVariant(qlonglong(2)));
    EXPECT_EQ(DesktopIconValue::fromToolOutput("'files'\n"), QVariant(QStringLiteral("'files'")));
}

TEST(DesktopIconSwitch, DesktopFromEnvironment)
{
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

// Settings tools of the desktops, written as small shell scripts that keep the setting in a
// file and append every argument list they get (each argument in brackets) to a log.
class DesktopIconTools : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString writeTool(const QString& name, const QString& body)
    {
        const QString file = path(name);
        QFile script(file);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        const QString text
            = QStringLiteral("#!/bin/sh\nstate='%1'\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >>'%2'\n"
                             "echo >>'%2'\n")
                  .arg(path(QStringLiteral("state")), path(QStringLiteral("log")))
            + body;
        script.write(text.toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }

    void setState(const QByteArray& value)
    {
        QFile file(path(QStringLiteral("state")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(value);
    }

    QByteArray state() const
    {
        QFile file(path(QStringLiteral("state")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("<absent>");
    }

    QStringList log() const
    {
        QFile file(path(QStringLiteral("log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    DesktopIconSwitch::Tools tools()
    {
        DesktopIconSwitch::Tools tools;
        // gsettings get|set SCHEMA KEY [VALUE]
        tools.gsettings = writeTool(QStringLiteral("gsettings"),
            QStringLiteral("case \"$1\" in get) cat \"$state\";; set) echo \"$4\" >\"$state\";; esac\n"));
        // xfconf-query … -s VALUE writes; without -s it prints, failing for a missing property.
        tools.xfconfQuery = writeTool(QStringLiteral("xfconf-query"),
            QStringLiteral("while [ $# -gt 0 ]; do if [ \"$1\" = -s ]; then echo \"$2\" >\"$state\"; "
                           "exit 0; fi; shift; done\n"
                           "[ -f \"$state\" ] || exit 1\ncat \"$state\"\n"));
        tools.gnomeExtensions = writeTool(QStringLiteral("gnome-extensions"),
            QStringLiteral("case \"$1\" in list) echo other@example.org; "
                           "[ \"$(cat \"$state\")\" = on ] && echo ding@rastersoft.com;;\n"
                           "enable) echo on >\"$state\";; disable) echo off >\"$state\";; esac\n"
                           "exit 0\n"));
        return tools;
    }

    QTemporaryDir m_dir;
};

TEST_F(DesktopIconTools, EachDesktopReadsAndWritesItsOwnSetting)
{
    const struct {
        const char* desktop;
        QByteArray initial; // empty: nothing stored yet
        bool hiddenBefore;
        QStringList expectedLog;
        QByteArray stateAfter;
    } cases[] = {
        {"XFCE", "", false,
            {"[-c][xfce4-desktop][-p][/desktop-icons/style]",
                "[-c][xfce4-desktop][-p][/desktop-icons/style][-n][-t][int][-s][0]"},
            "0"},
        {"XFCE", "0", true,
            {"[-c][xfce4-desktop][-p][/desktop-icons/style]",
                "[-c][xfce4-desktop][-p][/desktop-icons/style][-n][-t][int][-s][2]"},
            "2"},
        {"X-Cinnamon", "true", false,
            {"[get][org.nemo.desktop][show-desktop-icons]", "[set][org.nemo.desktop][show-desktop-icons][false]"},
            "false"},
        {"MATE", "false", true,
            {"[get][org.mate.background][show-desktop-icons]", "[set][org.mate.background][show-desktop-icons][true]"},
            "true"},
        {"GNOME", "on", false, {"[list][--enabled]", "[disable][ding@rastersoft.com]"}, "off"},
        {"GNOME", "off", true, {"[list][--enabled]", "[enable][ding@rastersoft.com]"}, "on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " from " + c.initial.toStdString());
        QFile::remove(path(QStringLiteral("log")));
        QFile::remove(path(QStringLiteral("state")));
        if (!c.initial.isEmpty())
            setState(c.initial);
        const DesktopIconSwitch icons(QString::fromLatin1(c.desktop), tools(), 5000);

        icons.toggle();
        EXPECT_EQ(log(), c.expectedLog);
        EXPECT_EQ(state(), c.stateAfter);
        EXPECT_NE(icons.hidden(), c.hiddenBefore);

        // A second switch puts the icons back as they were.
        icons.toggle();
        EXPECT_EQ(icons.hidden(), c.hiddenBefore);
    }
}

TEST_F(DesktopIconTools, DesktopWithoutIconsRunsNothing)
{
    const DesktopIconSwitch icons(QStringLiteral("openbox"), tools(), 5000);
    EXPECT_FALSE(icons.readCommand().has_value());
    EXPECT_FALSE(icons.writeCommand(true).has_value());
    EXPECT_FALSE(icons.hidden());
    icons.toggle();
    EXPECT_FALSE(icons.hidden());
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(DesktopIconTools, MissingToolCountsAsShownAndSwitchesNothing)
{
    DesktopIconSwitch::Tools missing;
    missing.gsettings = path(QStringLiteral("no-such-tool"));
    const DesktopIconSwitch icons(QStringLiteral("MATE"), missing, 5000);
    EXPECT_FALSE(icons.hidden());
    icons.toggle();
    EXPECT_FALSE(icons.hidden());
}

TEST_F(DesktopIconTools, HungToolIsStoppedAtTheTimeLimit)
{
    DesktopIconSwitch::Tools hung;
    hung.gsettings = writeTool(QStringLiteral("gsettings"), QStringLiteral("exec sleep 30\n"));
    const DesktopIconSwitch icons(QStringLiteral("X-Cinnamon"), hung, 300);

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(icons.hidden());
    icons.toggle(); // a read and a write, each cut off
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(log().size(), 3);
}

} // namespace
