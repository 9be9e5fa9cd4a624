// The mode panel on the headless desktop (openbox): real activation, keys typed through
// xdotool, clicks on tiles and elsewhere. Sections of 5 and 4 items, as the application has.
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/AllInOne.h"
#include "capture/ModeTile.h"
#include "platform/Screens.h"
#include "support/XTools.h"

#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class AllInOneDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("QUOBIX_TEST_SCREENS");
        PrefStore::shared().remove(PrefKey::aioLast);
        PrefStore::shared().remove(PrefKey::aioRemember);
    }

    void TearDown() override
    {
        modes.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QList<AllInOne::Section> sections()
    {
        const auto item = [this](const char* id, const char* title, const char* symbol) {
            const QString name = QString::fromUtf8(id);
            return AllInOne::Item {name, QString::fromUtf8(title), QString::fromUtf8(symbol), [this, name] {
                                       ran.push_back(name.toStdString());
                                       panelGoneWhenRun = !modes.panel();
                                   }};
        };
        return {{QStringLiteral("Снимок"),
                    {item("area", "Область", "viewfinder"), item("window", "Окно", "macwindow"),
                        item("screen", "Экран", "display"), item("timer", "С таймером", "timer"),
                        item("text", "Текст", "text.viewfinder")}},
            {QStringLiteral("Запись"),
                {item("recArea", "Область", "video"), item("recWindow", "Окно", "macwindow.badge.plus"),
                    item("recScreen", "Экран", "video.badge.ellipsis"), item("voice", "Голос", "mic")}}};
    }

    // Shows the panel and waits until it is the active window and Qt knows where the window
    // manager put it (its geometry may read the frame's inner offset for a moment).
    bool showActive()
    {
        modes.show(sections());
        return modes.panel() && XTools::waitUntil([&] {
            return modes.panel() && modes.panel()->isActiveWindow()
                && XTools::windowState(modes.panel()->winId()).rootGeometry == modes.panel()->geometry();
        });
    }

    bool type(const QString& key) { return XTools::xdotool({QStringLiteral("key"), key}); }

    std::pair<int, int> chosenTile() const
    {
        for (int row = 0; row < modes.tiles().size(); ++row) {
            for (int column = 0; column < modes.tiles().at(row).size(); ++column) {
                if (modes.tiles().at(row).at(column)->isChosen())
                    return {row, column};
            }
        }
        return {-1, -1};
    }

    bool ranOnce(const std::string& id)
    {
        return XTools::waitUntil([&] { return !ran.empty(); }) && ran == std::vector<std::string> {id};
    }

    AllInOne modes;
    std::vector<std::string> ran;
    bool panelGoneWhenRun = false;
};

TEST_F(AllInOneDesktop, ShowsNumberedTilesInTheMiddleOfTheScreen)
{
    ASSERT_TRUE(showActive());
    ASSERT_EQ(modes.tiles().size(), 2);
    ASSERT_EQ(modes.tiles().at(0).size(), 5);
    ASSERT_EQ(modes.tiles().at(1).size(), 4);
    EXPECT_EQ(modes.tiles().at(0).at(0)->number(), 1);
    EXPECT_EQ(modes.tiles().at(1).at(0)->number(), 6);
    EXPECT_EQ(modes.tiles().at(1).at(3)->number(), 9);
    EXPECT_EQ(modes.tiles().at(1).at(1)->accessibleName(), QStringLiteral("Окно"));
    EXPECT_EQ(chosenTile(), std::make_pair(0, 0));
    const QRect frame = Screens::primary()->frame;
    EXPECT_LE(std::abs(modes.panel()->geometry().center().x() - frame.center().x()), 1);
    EXPECT_LE(std::abs(modes.panel()->geometry().center().y() - frame.center().y()), 1);
}

TEST_F(AllInOneDesktop, ADigitRunsItsTileAfterThePanelIsGone)
{
    ASSERT_TRUE(showActive());
    ASSERT_TRUE(type(QStringLiteral("7")));
    ASSERT_TRUE(ranOnce("recWindow"));
    EXPECT_TRUE(panelGoneWhenRun);
    EXPECT_EQ(PrefStore::shared().string(PrefKey::aioLast), QStringLiteral("recWindow"));
    QTest::qWait(100);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(AllInOneDesktop, ArrowsMoveWithoutWrappingAndReturnPicks)
{
    ASSERT_TRUE(showActive());
    ASSERT_TRUE(type(QStringLiteral("Left")));
    ASSERT_TRUE(type(QStringLiteral("Up")));
    ASSERT_TRUE(XTools::waitUntil([&] { return chosenTile() == std::make_pair(0, 0); }));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(type(QStringLiteral("Right")));
    ASSERT_TRUE(XTools::waitUntil([&] { return chosenTile() == std::make_pair(0, 4); }));
    ASSERT_TRUE(type(QStringLiteral("Down")));
    ASSERT_TRUE(XTools::waitUntil([&] { return chosenTile() == std::make_pair(1, 3); }));
    ASSERT_TRUE(type(QStringLiteral("Down")));
    ASSERT_TRUE(type(QStringLiteral("Up")));
    ASSERT_TRUE(XTools::waitUntil([&] { return chosenTile() == std::make_pair(0, 3); }));
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(type(QStringLiteral("Return")));
    ASSERT_TRUE(ranOnce("timer"));
    EXPECT_TRUE(panelGoneWhenRun);
    EXPECT_EQ(PrefStore::shared().string(PrefKey::aioLast), QStringLiteral("timer"));
}

TEST_F(AllInOneDesktop, EscapeClosesAndOtherKeysPassWithoutEffect)
{
    ASSERT_TRUE(showActive());
    for (const char* key : {"0", "a", "F5"})
        ASSERT_TRUE(type(QString::fromLatin1(key)));
    QTest::qWait(150);
    EXPECT_TRUE(modes.panel() && modes.panel()->isVisible()) << "nothing picked, nothing closed";
    EXPECT_EQ(chosenTile(), std::make_pair(0, 0));
    ASSERT_TRUE(type(QStringLiteral("Escape")));
    ASSERT_TRUE(XTools::waitUntil([&] { return !modes.panel(); }));
    QTest::qWait(100);
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(PrefStore::shared().contains(PrefKey::aioLast));
}

TEST_F(AllInOneDesktop, KeypadEnterAndShiftedDigitsPick)
{
    ASSERT_TRUE(showActive());
    ASSERT_TRUE(type(QStringLiteral("shift+3")));
    ASSERT_TRUE(ranOnce("screen")) << "the digit on the key, whatever Shift types";
    ran.clear();
    ASSERT_TRUE(showActive());
    ASSERT_TRUE(type(QStringLiteral("Right")));
    ASSERT_TRUE(type(QStringLiteral("KP_Enter")));
    ASSERT_TRUE(ranOnce("window"));
}

TEST_F(AllInOneDesktop, RemembersTheLastPickOnlyWhenAsked)
{
    PrefStore::shared().set(PrefKey::aioLast, QStringLiteral("recScreen"));
    PrefStore::shared().set(PrefKey::aioRemember, true);
    ASSERT_TRUE(showActive());
    EXPECT_EQ(chosenTile(), std::make_pair(1, 2));
    EXPECT_EQ(modes.row(), 1);
    EXPECT_EQ(modes.column(), 2);

    PrefStore::shared().set(PrefKey::aioLast, QStringLiteral("gone"));
    ASSERT_TRUE(showActive());
    EXPECT_EQ(chosenTile(), std::make_pair(0, 0)) << "an unknown id";

    PrefStore::shared().set(PrefKey::aioLast, QStringLiteral("recScreen"));
    PrefStore::shared().set(PrefKey::aioRemember, false);
    ASSERT_TRUE(showActive());
    EXPECT_EQ(chosenTile(), std::make_pair(0, 0));
    ASSERT_TRUE(type(QStringLiteral("9")));
    ASSERT_TRUE(ranOnce("voice"));
    EXPECT_EQ(PrefStore::shared().string(PrefKey::aioLast), QStringLiteral("voice")) << "stored all the same";
}

TEST_F(AllInOneDesktop, AClickOnATileRunsItAndAClickElsewhereClosesWithoutRunning)
{
    ASSERT_TRUE(showActive());
    // A corner tile: the middle of the screen may hold another test's overlay.
    ModeTile* tile = modes.tiles().at(0).at(0);
    const QPoint onTile = tile->mapToGlobal(tile->rect().center());
    ASSERT_TRUE(XTools::movePointer(onTile));
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(ranOnce("area"));
    ran.clear();

    QWidget other;
    other.setWindowTitle(QStringLiteral("Другое окно"));
    other.setGeometry(60, 60, 300, 200);
    other.show();
    ASSERT_TRUE(XTools::waitUntil([&] { return XTools::windowState(other.winId()).viewable; }));
    ASSERT_TRUE(showActive());
    ASSERT_TRUE(XTools::movePointer(other.geometry().center()));
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(XTools::waitUntil([&] { return !modes.panel(); }));
    QTest::qWait(100);
    EXPECT_TRUE(ran.empty());
}

TEST_F(AllInOneDesktop, ShowingAgainRebuildsThePanel)
{
    ASSERT_TRUE(showActive());
    const QPointer<QWidget> first = modes.panel();
    ASSERT_TRUE(type(QStringLiteral("Right")));
    ASSERT_TRUE(XTools::waitUntil([&] { return chosenTile() == std::make_pair(0, 1); }));
    ASSERT_TRUE(showActive());
    EXPECT_NE(modes.panel(), first.data());
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_EQ(chosenTile(), std::make_pair(0, 0));
}

} // namespace
