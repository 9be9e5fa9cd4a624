// The cloud page and the account box against a real client talking to a local stand-in of
// the service: the three states, the 1.5-second watch, cancelling, signing out.
#include "SettingsTestKit.h"

#include "app/prefs/PrefKeys.h"
#include "cloud/Cloud.h"
#include "cloud/ServiceAddress.h"
#include "settings/AccountBox.h"
#include "support/EventWait.h"
#include "support/ServiceStandIn.h"

#include <QScrollBar>

#include <qcorotask.h>

using namespace SettingsTestKit;

namespace {

using Answer = ServiceStandIn::Answer;

QString cloudTitle(QWidget* column)
{
    const QStringList titles = textsOf(column, "CloudTitle");
    return titles.isEmpty() ? QString() : titles.first();
}

ClosureButton* button(QWidget* column, const QString& text)
{
    for (ClosureButton* b : column->findChildren<ClosureButton*>())
        if (b->text() == text && !b->isHidden())
            return b;
    return nullptr;
}

} // namespace

class CloudPageTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        service.script("POST", "/api/auth/request", {Answer::json(200, R"({"req":"r1"})")});
        // The wait keeps polling and hears nothing yet.
        service.script("GET", "/api/auth/poll", {Answer::json(200, R"({"status":"pending"})").after(60000)});
        prefs().set(QLatin1String(PrefKey::server), service.base());
        prefs().remove(QLatin1String(PrefKey::email));
        Cloud::setShared(&cloud);
        window->openUrl = [this](const QUrl& url) { opened << url; };
    }
    void TearDown() override
    {
        cloud.cancelWait();
        Cloud::setShared(nullptr);
        prefs().remove(QLatin1String(PrefKey::server));
        prefs().remove(QLatin1String(PrefKey::email));
        SettingsTest::TearDown();
    }

    // Requests a link, as the sign-in dialog does, and waits until the wait runs.
    void requestLink()
    {
        bool started = false;
        [](Cloud& cloud, bool& started) -> QCoro::Task<> {
            co_await cloud.signIn(QStringLiteral("anna@mail.ru"), {});
            started = true;
        }(cloud, started);
        ASSERT_TRUE(waitForEvents([&] { return started; }));
        ASSERT_TRUE(cloud.isWaiting());
    }

    ServiceStandIn service;
    Cloud cloud;
    QList<QUrl> opened;
};

TEST_F(CloudPageTest, SignedOutWaitingAndSignedInFollowTheClientWithinAPeriod)
{
    int signIns = 0;
    window->actions.signIn = [&] { ++signIns; };
    showOn(SettingsPage::cloud);
    EXPECT_EQ(cloudTitle(column()), QStringLiteral("Войдите, чтобы делиться по ссылке"));
    EXPECT_NE(column()->findChild<QWidget*>(QStringLiteral("CloudSymbol")), nullptr);
    ClosureButton* action = button(column(), QStringLiteral("Войти или создать аккаунт…"));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isCoral());
    click(action);
    EXPECT_EQ(signIns, 1);
    EXPECT_EQ(cloudTitle(column()), QStringLiteral("Войдите, чтобы делиться по ссылке"));

    requestLink();
    EXPECT_TRUE(waitForEvents([&] { return cloudTitle(column()) == QStringLiteral("Проверьте почту"); }, 2000));
    EXPECT_EQ(window->accountBox()->name(), QStringLiteral("Войти"));

    // Cancelling shows the signed-out page at once.
    ClosureButton* cancel = button(column(), QStringLiteral("Отменить вход"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isCoral());
    click(cancel);
    EXPECT_FALSE(cloud.isWaiting());
    EXPECT_EQ(cloudTitle(column()), QStringLiteral("Войдите, чтобы делиться по ссылке"));
    EXPECT_EQ(window->accountBox()->name(), QStringLiteral("Войти"));

    // The link used elsewhere: the address shows on the page and in the box.
    prefs().set(QLatin1String(PrefKey::email), QStringLiteral("anna@mail.ru"));
    EXPECT_TRUE(waitForEvents([&] { return rowTitled(column(), QStringLiteral("Вы вошли")) != nullptr; }, 2000));
    EXPECT_TRUE(textsOf(column(), PrefUI::noteName).contains(QStringLiteral("anna@mail.ru")));
    EXPECT_EQ(window->accountBox()->name(), QStringLiteral("anna@mail.ru"));
    EXPECT_EQ(window->accountBox()->badge(), QStringLiteral("A"));
}

TEST_F(CloudPageTest, OtherPagesOnlyUpdateTheAccountBox)
{
    showOn(SettingsPage::general);
    QWidget* firstRow = rowTitled(column(), QStringLiteral("Запускать при входе в систему"));
    prefs().set(QLatin1String(PrefKey::email), QStringLiteral("boris@mail.ru"));
    EXPECT_TRUE(waitForEvents([&] { return window->accountBox()->name() == QStringLiteral("boris@mail.ru"); }, 2000));
    settle();
    EXPECT_EQ(rowTitled(column(), QStringLiteral("Запускать при входе в систему")), firstRow) << "not rebuilt";

    // Closed, the window no longer watches.
    window->window()->close();
    prefs().remove(QLatin1String(PrefKey::email));
    QTest::qWait(1800);
    EXPECT_EQ(window->accountBox()->name(), QStringLiteral("boris@mail.ru"));
}

TEST_F(CloudPageTest, SignOutRebuildsInPlaceWhateverTheUserAnswered)
{
    prefs().set(QLatin1String(PrefKey::email), QStringLiteral("anna@mail.ru"));
    bool confirm = false;
    int asked = 0;
    window->actions.signOut = [&] {
        ++asked;
        if (confirm)
            cloud.signOut();
    };
    showOn(SettingsPage::cloud);
    click(button(column(), QStringLiteral("Выйти")));
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_NE(rowTitled(column(), QStringLiteral("Вы вошли")), nullptr) << "declined: still signed in";

    confirm = true;
    click(button(column(), QStringLiteral("Выйти")));
    settle();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(cloudTitle(column()), QStringLiteral("Войдите, чтобы делиться по ссылке"));
    EXPECT_EQ(window->accountBox()->name(), QStringLiteral("Войти"));
}

TEST_F(CloudPageTest, SiteButtonsOpenTheBuiltInAddressWhateverTheServerSetting)
{
    const QUrl builtIn = ServiceAddress::builtIn();
    ASSERT_NE(builtIn.host(), QUrl(service.base()).host());
    showOn(SettingsPage::cloud);
    click(button(column(), QStringLiteral("Подробнее на ") + builtIn.host()));
    prefs().set(QLatin1String(PrefKey::email), QStringLiteral("anna@mail.ru"));
    showOn(SettingsPage::cloud);
    click(button(column(), QStringLiteral("Открыть ") + builtIn.host()));
    EXPECT_EQ(opened, (QList<QUrl> {builtIn, builtIn}));
}
