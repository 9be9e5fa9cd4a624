// The welcome window: built once and rebuilt after closing, tiles that hide it before they
// run, chips that switch the next recording's sound, the account footer in its three states,
// and a second launch of Quobix bringing it back.
#include "app/controls/Chip.h"
#include "app/controls/HoverControl.h"
#include "app/controls/Keycap.h"
#include "app/controls/PillButton.h"
#include "app/hotkeys/HotAction.h"
#include "app/look/Brand.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "cloud/Cloud.h"
#include "settings/ActionTile.h"
#include "settings/ToggleChip.h"
#include "settings/WelcomeWindow.h"
#include "support/AppStderr.h"
#include "support/ChildProcess.h"
#include "support/EventWait.h"
#include "support/ServiceStandIn.h"
#include "support/XTools.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QProcess>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <QCoroTask>

#include <csignal>

namespace {

using Answer = ServiceStandIn::Answer;

// SettingsTestKit.h is not included here, so this is a separate shortcut to the same shared store.
PrefStore& prefs()
{
    return PrefStore::shared();
}

QList<ActionTile*> tilesOf(QWidget* window)
{
    return window->findChildren<ActionTile*>();
}

// Titles repeat between the two kinds of tile: "Окно" names both a screenshot and a recording.
// `record` is therefore needed to tell them apart. A miss is reported as a failure and gives
// nullptr.
ActionTile* tile(QWidget* window, bool record, const QString& title)
{
    for (ActionTile* t : tilesOf(window))
        if (t->isRecord() == record && t->title() == title)
            return t;
    ADD_FAILURE() << "no tile " << title.toStdString();
    return nullptr;
}

ToggleChip* chip(QWidget* window, const QString& title)
{
    for (ToggleChip* c : window->findChildren<ToggleChip*>())
        if (c->title() == title)
            return c;
    ADD_FAILURE() << "no chip " << title.toStdString();
    return nullptr;
}

// A missing label gives an empty string, so comparing with the expected text fails without a
// crash.
QString labelText(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

// Red must lead both other channels by more than 60. With red 200, green and blue at 130 count as
// coral, but at 140 they do not. Greys have equal channels and cannot pass.
bool isCoral(const QColor& c)
{
    return c.red() > c.green() + 60 && c.red() > c.blue() + 60;
}

// How many pixels of the widget as drawn now are clearly coral, and whether its fill (a
// point between the top edge and the text) is tinted or grey.
struct Look {
    // Counts nearly opaque pixels only, those with an alpha above 200.
    int coralPixels = 0;
    // Decided from a single point, with a much lower threshold than isCoral() uses, so that a pale
    // tint is noticed.
    bool tintedFill = false;
};

Look lookOf(QWidget* widget)
{
    // The fixed format gives the pixels an alpha channel. QColor::fromRgb() ignores alpha, which
    // is why it is tested separately in the loop.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    Look look;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isCoral(QColor::fromRgb(image.pixel(x, y))) && qAlpha(image.pixel(x, y)) > 200)
                ++look.coralPixels;
    // The middle column, three pixels below the top edge.
    const QColor fill = image.pixelColor(image.width() / 2, 3);
    // A lead of more than 8 of red over blue counts as a tint. A grey has no lead at all.
    look.tintedFill = fill.red() > fill.blue() + 8;
    return look;
}

// Holds a cloud and a set of callbacks that write to `log`. The callbacks are only prepared here:
// a test passes them on with setActions() when it needs them, and can check the window's behaviour
// before that.
class WelcomeTest : public testing::Test {
protected:
    void SetUp() override
    {
        RecSettings::registerDefaults();
        // Without an address the tests start signed out.
        prefs().remove(QLatin1String(PrefKey::email));
        // The fixture's own cloud becomes the shared one before any window is built, and stays so
        // until TearDown.
        Cloud::setShared(&cloud);
        // The six tile actions go through ran(), which also notes whether the window was visible.
        // The account and settings actions log just their names.
        actions.area = [this] { ran("area"); };
        actions.window = [this] { ran("window"); };
        actions.screen = [this] { ran("screen"); };
        actions.recArea = [this] { ran("recArea"); };
        actions.recWindow = [this] { ran("recWindow"); };
        actions.recScreen = [this] { ran("recScreen"); };
        actions.account = [this] { log << QStringLiteral("account"); };
        actions.accountTitle = [] { return QStringLiteral("Войти в Quobix…"); };
        actions.settings = [this] { log << QStringLiteral("settings"); };
    }
    void TearDown() override
    {
        // The window goes first, while the cloud is still shared and alive. Then the wait is ended
        // and the shared pointer cleared, so nothing refers to the cloud when the fixture is
        // destroyed.
        welcome.reset();
        cloud.cancelWait();
        Cloud::setShared(nullptr);
        for (const char* key : {PrefKey::email, PrefKey::mic, PrefKey::sound, PrefKey::server})
            prefs().remove(QLatin1String(key));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An action records its name and whether the window was still on screen.
    void ran(const char* name)
    {
        // The window is asked for at the moment the action runs. One that no longer exists counts
        // as hidden.
        QWidget* w = welcome->window();
        log << QLatin1String(name) + (w && w->isVisible() ? QStringLiteral(" (shown)") : QStringLiteral(" (hidden)"));
    }

    // Shows the window and waits until it is on screen. If none was built the check fails, the
    // wait is skipped and nullptr goes back to the caller.
    QWidget* showWelcome()
    {
        welcome->show();
        QWidget* w = welcome->window();
        EXPECT_NE(w, nullptr);
        if (w)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return w;
    }

    // Declared before `welcome`, so it is destroyed after it.
    Cloud cloud;
    WelcomeWindow::Actions actions;
    std::unique_ptr<WelcomeWindow> welcome = std::make_unique<WelcomeWindow>();
    QStringList log;
};

} // namespace

TEST_F(WelcomeTest, NothingBeforeTheCallbacksThenOneWindowUntilItIsClosed)
{
    // Showing must do nothing as long as setActions() has not been called.
    welcome->show();
    EXPECT_EQ(welcome->window(), nullptr) << "no callbacks, no window";

    welcome->setActions(actions);
    QWidget* first = showWelcome();
    ASSERT_NE(first, nullptr);
    // WelcomeLaunch below recognises the window of the running application by this same width.
    EXPECT_EQ(first->width(), 560);
    // Every row gets the height it needs: no tile is squeezed.
    QCoreApplication::processEvents();
    for (ActionTile* t : tilesOf(first))
        EXPECT_EQ(t->height(), ActionTile::tileHeight) << t->title().toStdString();
    welcome->show();
    EXPECT_EQ(welcome->window(), first) << "a second show only brings it forward";
    EXPECT_EQ(QApplication::topLevelWidgets().count(first), 1);

    // orderOut() only hides the window: the pointer stays valid and the next show brings back the
    // same one.
    welcome->orderOut();
    EXPECT_FALSE(first->isVisible());
    welcome->show();
    EXPECT_EQ(welcome->window(), first) << "hidden, not gone";
    EXPECT_TRUE(first->isVisible());

    // A close is different from orderOut(): the window is given up at once, so `first` must not be
    // used from here on and the next show builds another.
    first->close();
    EXPECT_EQ(welcome->window(), nullptr);
    QWidget* second = showWelcome();
    ASSERT_NE(second, nullptr);
    // setActions() is not called again, so the new window has to work with the callbacks given
    // earlier.
    QTest::mouseClick(tile(second, false, QStringLiteral("Окно")), Qt::LeftButton);
    EXPECT_EQ(log, QStringList {QStringLiteral("window (hidden)")}) << "the same callbacks after a rebuild";
}

TEST_F(WelcomeTest, ItsOnlyWindowButtonIsItsOwnCloseButton)
{
    welcome->setActions(actions);
    QWidget* shown = showWelcome();
    ASSERT_NE(shown, nullptr);
    // The window manager frames it with nothing, so it draws no minimise or maximise button.
    QString extents;
    // The window manager sets the property some time after the window appears, so it is polled.
    // The result of the wait is not checked, because the comparison below fails with the last
    // output if the property never came.
    XTools::waitUntil(
        [&] {
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(shown->winId()), QStringLiteral("_NET_FRAME_EXTENTS")});
            xprop.waitForFinished(3000);
            extents = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
            // xprop prints an equals sign only when the property has a value.
            return extents.contains(QLatin1Char('='));
        },
        3000);
    EXPECT_EQ(extents, QStringLiteral("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0"));

    // Its own button sits in the top right corner and closes it with a real click.
    auto* close = shown->findChild<HoverControl*>(QStringLiteral("WelcomeClose"));
    ASSERT_NE(close, nullptr);
    // The button's place in the window's own coordinates, whatever widgets lie between the two.
    const QRect button(close->mapTo(shown, QPoint(0, 0)), close->size());
    // QRect::right() is the last column inside the rectangle, so a limit of 16 leaves at most 15
    // free pixels beside the button.
    EXPECT_LE(shown->width() - button.right(), 16);
    EXPECT_LE(button.top(), 16);
    ASSERT_TRUE(XTools::movePointer(close->mapToGlobal(close->rect().center())));
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    // The click goes through the X server and arrives later, so the closing is waited for.
    EXPECT_TRUE(XTools::waitUntil([&] { return welcome->window() == nullptr; }, 3000));
}

TEST_F(WelcomeTest, TilesHideTheWindowAndThenRunTheirCommand)
{
    welcome->setActions(actions);
    QWidget* w = showWelcome();
    ASSERT_NE(w, nullptr);
    // `ran` is the name the action logs, and `digit` is the last key of the tile's shortcut.
    struct Case {
        bool record;
        const char* title;
        const char* ran;
        const char* digit;
    };
    const Case cases[] = {
        {false, "Область", "area", "4"},
        {false, "Окно", "window", "5"},
        {false, "Весь экран", "screen", "6"},
        {true, "Область", "recArea", "7"},
        {true, "Окно", "recWindow", "8"},
        {true, "Весь экран", "recScreen", "9"},
    };
    // There are as many tiles as cases, so a tile added to the window has to be added to the
    // table.
    ASSERT_EQ(tilesOf(w).size(), 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ran);
        // The tile clicked in the round before has hidden the window, so it is shown again. `w`
        // remains valid because hiding does not destroy it.
        welcome->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        log.clear();
        ActionTile* t = tile(w, c.record, QString::fromUtf8(c.title));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->keys(), (QStringList {QStringLiteral("Ctrl"), QStringLiteral("Shift"), QLatin1String(c.digit)}));
        QTest::mouseClick(t, Qt::LeftButton);
        // "(hidden)" is noted while the action runs, so it proves that the window left the screen
        // before the command began and not after it.
        EXPECT_EQ(log, QStringList {QLatin1String(c.ran) + QStringLiteral(" (hidden)")});
        EXPECT_EQ(welcome->window(), w) << "hidden, kept";
    }
}

TEST_F(WelcomeTest, APressReleasedOutsideRunsNothing)
{
    welcome->setActions(actions);
    QWidget* w = showWelcome();
    ActionTile* t = tile(w, false, QStringLiteral("Область"));
    ASSERT_NE(t, nullptr);
    QTest::mousePress(t, Qt::LeftButton, {}, t->rect().center());
    EXPECT_TRUE(t->isPressed());
    // The move is built by hand to carry the left button as still held. The point (-30, -30) lies
    // above and to the left of the tile.
    QMouseEvent move(
        QEvent::MouseMove, QPointF(-30, -30), t->mapToGlobal(QPointF(-30, -30)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(t, &move);
    // Released at the same outside point: the tile must lose its pressed look, run nothing and
    // leave the window open.
    QTest::mouseRelease(t, Qt::LeftButton, {}, QPoint(-30, -30));
    EXPECT_FALSE(t->isPressed()) << "full opacity again";
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(WelcomeTest, KeyCapsNameTheBuiltInShortcutsEvenAfterRebinding)
{
    // These two shortcuts are not among the keys TearDown removes, so they are restored here, also
    // when an assertion ends the test early.
    const auto restore = qScopeGuard([] {
        for (HotAction action : {HotAction::area, HotAction::recScreen})
            prefs().remove(QStringLiteral("hk.") + HotActions::rawValue(action));
    });
    // One shortcut is changed and the other taken away before the window is built. The caps must
    // show the built-in keys in both cases.
    HotActions::assign(HotAction::area, KeyCombo {0x12, 0x1000 | 0x800}); // Ctrl+Alt+1
    HotActions::assign(HotAction::recScreen, std::nullopt);
    welcome->setActions(actions);
    QWidget* w = showWelcome();
    struct Case {
        bool record;
        const char* title;
        const char* digit;
    };
    for (const Case& c : {Case {false, "Область", "4"}, Case {true, "Весь экран", "9"}}) {
        ActionTile* t = tile(w, c.record, QString::fromUtf8(c.title));
        ASSERT_NE(t, nullptr);
        // Reads the text of the caps themselves and not keys(), so it checks what the user sees.
        QStringList caps;
        for (Keycap* cap : t->findChildren<Keycap*>())
            caps << cap->label->text();
        EXPECT_EQ(caps, (QStringList {QStringLiteral("Ctrl"), QStringLiteral("Shift"), QLatin1String(c.digit)}));
    }
}

TEST_F(WelcomeTest, RecordingTilesStayCoralAndScreenshotTilesOnlyUnderThePointer)
{
    welcome->setActions(actions);
    QWidget* w = showWelcome();
    ActionTile* shot = tile(w, false, QStringLiteral("Весь экран"));
    ActionTile* record = tile(w, true, QStringLiteral("Весь экран"));
    ASSERT_TRUE(shot && record);
    // The real pointer may be anywhere when the test starts, so it is parked in the window's
    // corner, away from both tiles.
    XTools::movePointer(w->mapToGlobal(QPoint(2, 2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shot->isHovered() && !record->isHovered(); }));

    struct Case {
        const char* what;
        ActionTile* tile;
        bool hovered;
        bool coral;
    };
    const Case cases[] = {
        {"screenshot tile", shot, false, false},
        {"recording tile", record, false, true},
        {"screenshot tile under the pointer", shot, true, true},
        {"recording tile under the pointer", record, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.hovered) {
            // The hover reaches the tile through events from the X server, so the tile's own state
            // is awaited before anything is drawn.
            XTools::movePointer(c.tile->mapToGlobal(c.tile->rect().center()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return c.tile->isHovered(); }));
        }
        // The colour the tile reports and the pixels it draws are checked separately, so neither
        // can go wrong unnoticed.
        EXPECT_EQ(c.tile->iconColor() == Brand::coral(), c.coral);
        // Sampled in the symbol's box, as drawn.
        const QImage image = c.tile->grab().toImage();
        int coral = 0;
        // The rectangle is rounded outwards, so the symbol's edge pixels are included.
        const QRect box = c.tile->iconRect().toAlignedRect();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                coral += isCoral(image.pixelColor(x, y)) ? 1 : 0;
        // More than 10 pixels are required, so a few stray ones do not count as a coral symbol.
        EXPECT_EQ(coral > 10, c.coral) << coral;
        const QColor dot = image.pixelColor(c.tile->dotRect().center().toPoint());
        EXPECT_EQ(isCoral(dot), c.tile->isRecord()) << "only recording tiles carry the dot";
        // Parks the pointer again so that the next case starts without a hover.
        XTools::movePointer(w->mapToGlobal(QPoint(2, 2)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.tile->isHovered(); }));
    }
}

TEST_F(WelcomeTest, ChipsSwitchTheNextRecordingsSound)
{
    // One preference starts on and the other off, so the chips are seen starting from both states.
    prefs().set(QLatin1String(PrefKey::mic), true);
    prefs().set(QLatin1String(PrefKey::sound), false);
    welcome->setActions(actions);
    QWidget* w = showWelcome();
    struct Case {
        const char* title;
        const char* key;
    };
    for (const Case& c : {Case {"Микрофон", PrefKey::mic}, Case {"Звук компьютера", PrefKey::sound}}) {
        SCOPED_TRACE(c.title);
        ToggleChip* toggle = chip(w, QString::fromUtf8(c.title));
        ASSERT_NE(toggle, nullptr);
        // Two clicks show each chip in both of its states and bring the preference back to where
        // it started.
        for (int flip = 0; flip < 2; ++flip) {
            // The stored value before the click decides how the chip must look now, and its
            // opposite is what the click must store.
            const bool on = prefs().boolValue(QLatin1String(c.key));
            const Look look = lookOf(toggle);
            EXPECT_EQ(look.coralPixels > 15, on) << look.coralPixels << " coral pixels";
            EXPECT_EQ(look.tintedFill, on);
            QTest::mouseClick(toggle, Qt::LeftButton);
            EXPECT_EQ(prefs().boolValue(QLatin1String(c.key)), !on);
        }
    }
    // The settings chip hands over to the shell.
    auto* settings = w->findChild<Chip*>(QStringLiteral("WelcomeSettings"));
    ASSERT_NE(settings, nullptr);
    // This chip opens the settings and has no state of its own to show, so it stays off.
    EXPECT_FALSE(settings->showsOn());
    QTest::mouseClick(settings, Qt::LeftButton);
    EXPECT_EQ(log, QStringList {QStringLiteral("settings")});
}

TEST_F(WelcomeTest, FooterFollowsTheAccount)
{
    // Answers the sign-in requests locally. The poll's reply is delayed and says only "pending",
    // so the sign-in cannot complete while the waiting state is examined.
    ServiceStandIn service;
    service.script("POST", "/api/auth/request", {Answer::json(200, R"({"req":"r1"})")});
    service.script("GET", "/api/auth/poll", {Answer::json(200, R"({"status":"pending"})").after(60000)});
    prefs().set(QLatin1String(PrefKey::server), service.base());
    welcome->setActions(actions);
    QWidget* w = showWelcome();

    // `enter` brings the account into the state, and the other fields say what the footer must
    // show then. The cases run in order: the third ends the wait the second began.
    struct Case {
        const char* state;
        std::function<void()> enter;
        const char* name;
        const char* status;
        const char* button;
        bool filled;
        const char* avatar; // the initial drawn, "" for the person symbol
    };
    const Case cases[] = {
        {"signed out", [] {}, "Аккаунт не подключён",
            "Войди, чтобы делиться ссылками — аккаунт тот же, что в расширении", "Войти", true, ""},
        {"waiting for the link",
            [this] {
                bool started = false;
                // The cloud and the flag are parameters and not captures. The lambda object is
                // gone at the end of this statement, while a suspended coroutine keeps its
                // parameters in its own frame.
                [](Cloud& cloud, bool& started) -> QCoro::Task<> {
                    co_await cloud.signIn(QStringLiteral("anna@mail.ru"), {});
                    started = true;
                }(cloud, started);
                // signIn() returns once the wait for the link has begun, not when the user is
                // signed in. Waiting here also keeps `started` alive until the coroutine has
                // written to it.
                ASSERT_TRUE(waitForEvents([&] { return started; }));
                ASSERT_TRUE(cloud.isWaiting());
            },
            "Аккаунт не подключён", "Ждём, когда откроешь ссылку из письма…", "Отменить", false, ""},
        {"signed in",
            [this] {
                // The wait is ended first, so that the address alone decides what the footer
                // shows.
                cloud.cancelWait();
                prefs().set(QLatin1String(PrefKey::email), QStringLiteral("anna@mail.ru"));
            },
            "anna@mail.ru", "Снимки и ролики загружаются в твоё облако Quobix", "Выйти", false, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        c.enter();
        welcome->show(); // a show of the built window refreshes the footer
        // Asked for again in each round, because a refresh may replace the footer.
        QWidget* footer = welcome->footer();
        ASSERT_NE(footer, nullptr);
        EXPECT_EQ(labelText(footer, "WelcomeAccountName"), QString::fromUtf8(c.name));
        EXPECT_EQ(labelText(footer, "WelcomeAccountStatus"), QString::fromUtf8(c.status));
        // The whole text shows, wrapped when it must be.
        auto* status = footer->findChild<QLabel*>(QStringLiteral("WelcomeAccountStatus"));
        // Lets the layout finish, since the sizes are read next.
        QCoreApplication::processEvents();
        // Measures how high the text would be if wrapped at the label's present width. The 1000 is
        // only a generous limit on the height.
        const QRect needed = QFontMetrics(status->font())
                                 .boundingRect(QRect(0, 0, status->width(), 1000), Qt::TextWordWrap, status->text());
        EXPECT_LE(needed.height(), status->height()) << "width " << status->width();
        // The footer's lower edge, in window coordinates, must not fall below the window.
        EXPECT_LE(footer->mapTo(w, QPoint(0, footer->height())).y(), w->height());
        auto* button = footer->findChild<PillButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->title(), QString::fromUtf8(c.button));
        EXPECT_EQ(button->isFilled(), c.filled);
    }

    // The button runs the account action and then shows the state it left.
    actions.account = [this] {
        log << QStringLiteral("account");
        prefs().remove(QLatin1String(PrefKey::email));
    };
    welcome->setActions(actions);
    // The last case left the account signed in, so this click signs out. The footer must then show
    // the signed-out state without another show().
    QTest::mouseClick(welcome->footer()->findChild<PillButton*>(), Qt::LeftButton);
    // Lets a replaced footer be deleted. Otherwise its button would still be counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(log, QStringList {QStringLiteral("account")});
    EXPECT_EQ(labelText(welcome->footer(), "WelcomeAccountName"), QStringLiteral("Аккаунт не подключён"));
    EXPECT_EQ(w->findChildren<PillButton*>().size(), 1) << "one footer at a time";
}

// The application runs as a process of its own, so there is no fixture: the test sees it only
// through the session bus, its X windows, its exit code and its error output.
TEST(WelcomeLaunch, ASecondLaunchBringsTheWindowBack)
{
    const auto registered = [] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("ru.quobix.mac"));
    };
    // If a copy were already registered, the program started below would itself be the second
    // launch.
    ASSERT_FALSE(registered()) << "another copy runs on this test bus";
    // The application's window 560 wide: the welcome window.
    const auto welcomeWindow = [] {
        // Stays 0 when no window matches. Override-redirect windows, which the window manager does
        // not handle, are passed over.
        WId found = 0;
        XTools::shownAppWindows([&](WId id, const XTools::WindowState& state) {
            if (!state.overrideRedirect && state.rootGeometry.width() == 560)
                found = id;
            return false;
        });
        return found;
    };
    const auto welcomeShown = [&] { return welcomeWindow() != 0; };
    QProcess app;
    // Keeps the error output apart from the normal output, since it is examined alone at the end.
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start(QStringLiteral(QUOBIX_BINARY), {});
    ASSERT_TRUE(app.waitForStarted());
    // Stops the application if an assertion ends the test early. After a normal run it has already
    // stopped, and the guard does nothing.
    const auto stop = qScopeGuard([&] {
        if (app.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
            app.waitForFinished(15000);
        }
    });
    // The name on the bus comes first and the window after it, each with its own time limit, so a
    // failure tells how far the start got.
    ASSERT_TRUE(XTools::waitUntil(registered, 15000));
    ASSERT_TRUE(XTools::waitUntil(welcomeShown, 10000)) << "shown at launch";

    // Closed by the window manager, as the user closes it.
    ASSERT_TRUE(
        XTools::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(welcomeWindow()),
            QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")}));
    // The window must really be gone before the second launch, or the old one would satisfy the
    // check for its return.
    ASSERT_TRUE(XTools::waitUntil([&] { return !welcomeShown(); }, 5000));

    // The second copy has to end by itself, with code 0, within 15 seconds. It leaves the showing
    // to the first.
    const ChildResult second
        = runProgram(QStringLiteral(QUOBIX_BINARY), {}, QProcessEnvironment::systemEnvironment(), 15000);
    EXPECT_TRUE(second.finished && second.exitCode == 0) << second.err.toStdString();
    EXPECT_TRUE(XTools::waitUntil(welcomeShown, 10000)) << "the first copy shows it again";
    // The first copy must have survived both the closing of its window and the second launch.
    EXPECT_EQ(app.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    // Waits for the end, so that messages written during shutdown are included in what is checked.
    app.waitForFinished(15000);
    EXPECT_EQ(unexpectedWarnings(app.readAllStandardError()), QStringList());
}
