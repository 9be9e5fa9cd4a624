// The window around the pages: page switching and reopening, the level, the keys it takes,
// the account box, and rebuilding a page in place.
#include "SettingsTestKit.h"

#include "app/prefs/PrefKeys.h"
#include "settings/AccountBox.h"
#include "settings/SearchField.h"
#include "support/FileTools.h"
#include "support/ForeignWindow.h"
#include "support/XTools.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardPaths>

using namespace SettingsTestKit;

namespace {

// Ctrl and the key with X keycode `xKeycode` whose layout gives the letter `key`.
void pressByPosition(QWidget* target, int key, quint32 xKeycode)
{
    // The X keycode travels as the event's native scan code, which is what a handler that counts
    // keys by position can read. The native virtual key stays 0, so `key` and the text carry the
    // letter of the layout.
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, xKeycode, 0, 0x4, QString(QChar(key).toLower()));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier, xKeycode, 0, 0x4, QString(QChar(key).toLower()));
    QApplication::sendEvent(target, &release);
}

QScrollBar* scrollBar(SettingsWindow& window)
{
    return window.scrollArea()->verticalScrollBar();
}

} // namespace

TEST_F(SettingsTest, FirstShowIsGeneralAndReopeningReturnsToTheLastPageAtItsTopWithAnEmptySearch)
{
    // Passing no page leaves the choice to the window: general on the first show, later the page
    // that was open last.
    window->show(std::nullopt, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    EXPECT_EQ(window->page(), SettingsPage::general);
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("Настройки Quobix"));
    EXPECT_EQ(window->window()->size(), QSize(800, 660));

    click(window->sideItemOf(SettingsPage::shortcuts));
    settle();
    ASSERT_EQ(window->page(), SettingsPage::shortcuts);
    // The search field is part of the page and not of the frame around it, so it is looked up in
    // the column and has to be looked up again after a rebuild.
    auto* search = column()->findChild<SearchField*>();
    ASSERT_NE(search, nullptr);
    typeText(search, QStringLiteral("окно"));
    EXPECT_EQ(window->search(), QStringLiteral("окно"));
    scrollBar(*window)->setValue(scrollBar(*window)->maximum());
    // The page must really be scrolled here. If it were still at 0, the check after reopening
    // would pass without proving anything.
    ASSERT_GT(scrollBar(*window)->value(), 0);

    // Closing keeps the page but drops the scroll position and the search text. The three are
    // checked separately after the next show.
    window->window()->close();
    EXPECT_FALSE(window->window()->isVisible());
    window->show(std::nullopt, false);
    settle();
    EXPECT_EQ(window->page(), SettingsPage::shortcuts);
    EXPECT_EQ(window->headline()->text(), QStringLiteral("Горячие клавиши"));
    EXPECT_EQ(scrollBar(*window)->value(), 0);
    EXPECT_EQ(window->search(), QString());
    // Reopening may have replaced the field, so the pointer from before the close is not used
    // again.
    search = column()->findChild<SearchField*>();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->text(), QString());

    // The selected item again: rebuilt and back at the top.
    scrollBar(*window)->setValue(scrollBar(*window)->maximum());
    click(window->sideItemOf(SettingsPage::shortcuts));
    EXPECT_EQ(scrollBar(*window)->value(), 0);
}

TEST_F(SettingsTest, ComesToTheFrontWithTheKeyboardWhileAnotherProgramHasIt)
{
    // The foreign window is larger than the 800 by 660 settings window.
    ForeignWindow other(QRect(60, 60, 1000, 760), Qt::darkGray);
    ASSERT_NE(other.window(), 0u);
    // The activation command succeeding is not enough: the input focus is polled for up to 3
    // seconds as well, so each opening starts from a state where the keyboard is known to be
    // elsewhere.
    const auto otherTakesTheKeyboard = [&] {
        return XTools::xdotool(
                   {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other.window())})
            && XTools::waitUntil([&] { return XTools::inputFocus() == other.window(); }, 3000);
    };
    // Qt's idea of the active window and the X server's input focus are both compared, because
    // either can change before the other.
    const auto oursHasIt = [&] {
        return XTools::waitUntil(
            [&] { return window->window()->isActiveWindow() && XTools::inputFocus() == window->window()->winId(); },
            3000);
    };

    // Opened for the first time, then opened again while still open, then after closing.
    ASSERT_TRUE(otherTakesTheKeyboard());
    window->show(std::nullopt, false);
    EXPECT_TRUE(oursHasIt()) << "first opening";
    // The keyboard is taken away again before each opening. Otherwise the focus left by the
    // opening before would satisfy the next check.
    ASSERT_TRUE(otherTakesTheKeyboard());
    window->show(SettingsPage::clipboard, false);
    EXPECT_TRUE(oursHasIt()) << "opened again while shown";
    window->window()->close();
    ASSERT_TRUE(otherTakesTheKeyboard());
    window->show(std::nullopt, false);
    EXPECT_TRUE(oursHasIt()) << "opened after closing";
}

TEST_F(SettingsTest, OnTopHoldsUntilTheWindowCloses)
{
    // The second argument asks for the window to stay on top. The fixture's showOn() passes false,
    // so show() is called directly here.
    window->show(SettingsPage::recording, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    EXPECT_TRUE(window->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->page(), SettingsPage::recording);

    // Closing ends the stay on top but not the memory of the page: the next show names no page and
    // still lands on recording, now without the flag.
    window->window()->close();
    window->show(std::nullopt, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    EXPECT_FALSE(window->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->page(), SettingsPage::recording);

    // From the recording panel while already open: lifted above it.
    window->show(SettingsPage::recording, true);
    EXPECT_TRUE(window->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // QWidget hides a shown window when its flags change, so the flag alone would not prove that
    // the user still sees it.
    EXPECT_TRUE(window->window()->isVisible());
}

TEST_F(SettingsTest, CtrlWClosesAndStopsTheCloudWatchWhileOtherCombinationsPass)
{
    showOn(SettingsPage::shortcuts);
    // The watch is running while the window is shown. The same question is asked again after the
    // close at the end of the test, where the answer must be no.
    EXPECT_TRUE(window->isWatchingCloud());
    auto* search = column()->findChild<SearchField*>();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("abc"));

    // Ctrl+Shift+Z stays with the field (its redo), Ctrl+Z undoes there, neither closes.
    QTest::keyClick(search, Qt::Key_Z, Qt::ControlModifier);
    // One undo takes back all three letters, since they were typed without a break, and the redo
    // below brings them back together.
    EXPECT_EQ(search->text(), QString());
    QTest::keyClick(search, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(search->text(), QStringLiteral("abc"));
    QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(search->selectedText(), QStringLiteral("abc"));
    EXPECT_TRUE(window->window()->isVisible());

    // Under a Russian layout the same keys type Cyrillic letters; they count by position.
    search->deselect();
    // The selection left by the earlier Ctrl+A was cleared just above, so the text found selected
    // next can come only from this press.
    pressByPosition(search, 0x0424, 38); // Ф on the A key
    EXPECT_EQ(search->selectedText(), QStringLiteral("abc"));
    EXPECT_TRUE(window->window()->isVisible());
    pressByPosition(search, 0x0426, 25); // Ц on the W key
    EXPECT_FALSE(window->window()->isVisible());
    // Closing by the key has to do more than hide the window: the watch stops too, while the page
    // is remembered.
    EXPECT_FALSE(window->isWatchingCloud());
    EXPECT_EQ(window->page(), SettingsPage::shortcuts);
}

TEST_F(SettingsTest, AccountBoxShowsTheAddressAndItsInitialOrAnInvitation)
{
    // `shown` is the full text expected from name(), not the possibly shortened text that is
    // drawn. `badge` is the single character beside it.
    struct Case {
        const char* name;
        QString email;
        QString shown;
        QString badge;
    };
    const QString longAddress = QStringLiteral("konstantin.konstantinopolsky.the.third@very-long-company-name.example");
    for (const Case& c : {Case {"none", QString(), QStringLiteral("Войти"), QStringLiteral("→")},
             Case {"lower case", QStringLiteral("anna@mail.ru"), QStringLiteral("anna@mail.ru"), QStringLiteral("A")},
             Case {"Cyrillic", QStringLiteral("ёжик@почта.рф"), QStringLiteral("ёжик@почта.рф"), QStringLiteral("Ё")},
             Case {"long", longAddress, longAddress, QStringLiteral("K")}}) {
        SCOPED_TRACE(c.name);
        if (c.email.isEmpty())
            prefs().remove(QLatin1String(PrefKey::email));
        else
            prefs().set(QLatin1String(PrefKey::email), c.email);
        // The window is shown again in each round, after the preference has changed, and the box
        // is read only then.
        showOn(SettingsPage::general);
        EXPECT_EQ(window->accountBox()->name(), c.shown);
        EXPECT_EQ(window->accountBox()->badge(), c.badge);
    }
    // The name keeps the whole address while the drawn text is cut to fit. U+2026 is the ellipsis,
    // and the checks on both ends show that it replaces the middle.
    const QString drawn = window->accountBox()->shownName();
    EXPECT_LT(drawn.size(), longAddress.size());
    EXPECT_TRUE(drawn.contains(QChar(0x2026))) << drawn.toStdString();
    EXPECT_TRUE(drawn.startsWith(QStringLiteral("konst"))) << drawn.toStdString();
    EXPECT_TRUE(drawn.endsWith(QStringLiteral("example"))) << drawn.toStdString();
    // The fixture's TearDown does not touch the preferences, so the address is cleared here before
    // it can reach another test.
    prefs().remove(QLatin1String(PrefKey::email));

    click(window->accountBox());
    EXPECT_EQ(window->page(), SettingsPage::cloud);
}

TEST_F(SettingsTest, RebuildingAPageKeepsTheScrollPosition)
{
    // An empty folder counts as none chosen, which is the state the reset button returns to
    // further down.
    prefs().set(QLatin1String(PrefKey::recFolder), QString());
    const QString chosen = QDir::homePath() + QStringLiteral("/Снимки экрана");
    // Takes the place of the folder dialog and answers at once, so the page is rebuilt while the
    // click is still being handled. The dialog's parent must be the settings window.
    window->chooseFolderWith = [&](QWidget* parent, std::function<void(const QString&)> done) {
        EXPECT_EQ(parent, window->window());
        done(chosen);
    };
    showOn(SettingsPage::general);
    // The lower height gives the page something to scroll.
    window->window()->resize(800, 460);
    settle();
    // The offset is 180, or the end of the page if that comes sooner. It must be above 100 so that
    // a jump back to the top cannot be mistaken for a kept position.
    const int offset = std::min(180, scrollBar(*window)->maximum());
    ASSERT_GT(offset, 100);
    scrollBar(*window)->setValue(offset);

    // controlIn() returns the first button of the row. With no folder set that is the one that
    // chooses a folder; afterwards the reset button takes that place.
    click(controlIn<ClosureButton>(column(), QStringLiteral("Папка для снимков и записей")));
    EXPECT_EQ(prefs().string(QLatin1String(PrefKey::recFolder)), chosen);
    EXPECT_EQ(scrollBar(*window)->value(), offset);
    EXPECT_TRUE(textsOf(column(), PrefUI::noteName).contains(QStringLiteral("~/Снимки экрана")));

    // "Сбросить" comes first once a folder is set.
    QWidget* row = rowTitled(column(), QStringLiteral("Папка для снимков и записей"));
    // The row was looked up again after the rebuild, and its buttons are listed in child order.
    QStringList buttons;
    for (ClosureButton* button : row->findChildren<ClosureButton*>())
        buttons << button->text();
    EXPECT_EQ(buttons, (QStringList {QStringLiteral("Сбросить"), QStringLiteral("Выбрать…")}));
    // Relies on the order just checked: the first button is the reset.
    click(row->findChildren<ClosureButton*>().first());
    settle();
    EXPECT_EQ(prefs().string(QLatin1String(PrefKey::recFolder)), QString());
    // The reset stores an empty string and does not remove the key, so the key is still present.
    EXPECT_TRUE(prefs().contains(QLatin1String(PrefKey::recFolder)));
    EXPECT_EQ(scrollBar(*window)->value(), offset);
    // The note names the folders the files go to: the XDG Pictures and Videos folders, whatever
    // they are called.
    EXPECT_TRUE(textsOf(column(), PrefUI::noteName)
                    .contains(QStringLiteral(
                        "Папка не выбрана: снимки идут в «~/Pictures/Quobix», записи — в «~/Videos/Quobix».")))
        << textsOf(column(), PrefUI::noteName).join(u'\n').toStdString();
    const QString dirs = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs";
    // An existing file must not be overwritten here, because the guard below deletes the file when
    // the test ends.
    ASSERT_FALSE(QFileInfo::exists(dirs));
    ASSERT_TRUE(writeFile(dirs, "XDG_PICTURES_DIR=\"$HOME/Фото\"\nXDG_VIDEOS_DIR=\"$HOME/Кино\"\n"));
    // Set up only after the write has succeeded, so it removes nothing but the file this test
    // made.
    const auto removeDirs = qScopeGuard([&] { QFile::remove(dirs); });
    // No preference has changed, so the page is refilled by hand. The note must follow the new
    // folders: "$HOME/Фото" appears as "~/Фото/Quobix".
    window->refill();
    settle();
    EXPECT_TRUE(
        textsOf(column(), PrefUI::noteName)
            .contains(QStringLiteral("Папка не выбрана: снимки идут в «~/Фото/Quobix», записи — в «~/Кино/Quobix».")))
        << textsOf(column(), PrefUI::noteName).join(u'\n').toStdString();
}
