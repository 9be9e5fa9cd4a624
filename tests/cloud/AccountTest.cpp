// The account as the user meets it: the status menu's account item, the sign-in dialog and
// its alerts, the sign-out confirmation and the account page.
#include "CloudTestKit.h"
#include "support/UrlCatcher.h"

#include "app/controls/Alert.h"
#include "app/shell/AppDelegate.h"
#include "capture/CaptureError.h"
#include "capture/ScreenLayout.h"
#include "capture/Shot.h"
#include "platform/Folders.h"
#include "shots/ShotSteps.h"
#include "support/AlertAnswers.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

using namespace std::chrono_literals;
using Answer = ServiceStandIn::Answer;

// A body that is not a JSON object gives an empty object, so the check on its fields fails instead
// of the parsing.
QJsonObject jsonOf(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

// Every alert the application showed, answered in turn (see AlertAnswers), with what the
// sign-in field held and whether every text was plain.
struct Alerts : AlertAnswers {
    QString typed; // typed into the sign-in field, when set
    QString prefill;
    QString example; // the greyed example in the empty field
    // Goes from true to false and never back, so one check at the end of a test covers all its
    // alerts.
    bool allPlain = true;

    // The base calls look for each alert before the answer takes effect, so text typed there is
    // what gets submitted. The lambda holds this, so a copy would still report to the original
    // object.
    Alerts()
        : AlertAnswers([this](Alert& alert) { look(alert); })
    {
    }

    void look(Alert& alert)
    {
        // QLabel guesses the format by default and would render an address with tags in it as
        // markup. Empty labels show nothing and are skipped.
        for (const QLabel* label : alert.findChildren<QLabel*>()) {
            if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText)
                allPlain = false;
        }
        // The cast gives null for an alert without a line edit, so prefill and example keep what
        // the last sign-in dialog held.
        if (auto* field = qobject_cast<QLineEdit*>(alert.accessory())) {
            prefill = field->text();
            example = field->placeholderText();
            if (!typed.isNull()) {
                // Selecting first makes the typed keys replace a prefilled address instead of
                // adding to it.
                field->selectAll();
                QTest::keyClicks(field, typed);
            }
        }
    }
};

class AccountTest : public CloudTest {
protected:
    // By default the request succeeds and the poll stays pending, so a sign-in keeps waiting until
    // a test scripts another poll answer.
    void SetUp() override
    {
        CloudTest::SetUp();
        service.script("POST", "/api/auth/request", {Answer::json(200, R"({"req":"r1"})")});
        service.script("GET", "/api/auth/poll", {Answer::json(200, R"({"status":"pending"})")});
    }

    // Polling waits on this clock, so time passes only when a test advances it. Declared before
    // delegate, it exists when delegate is built and outlives it.
    ManualClock clock;
    AppDelegate delegate;
};

// One Alerts object serves all three states, so the count in shown runs on from one state to the
// next.
TEST_F(AccountTest, AccountItemByState)
{
    Alerts alerts;

    // Signed out: the item opens the sign-in dialog; "Отмена" sends nothing.
    EXPECT_EQ(delegate.accountTitle(), QStringLiteral("Войти в Quobix…"));
    alerts.answers = {"Отмена"};
    delegate.accountTapped();
    ASSERT_EQ(alerts.shown.size(), 1);
    // An alert is recorded as title, text and buttons parted by bars, with commas between the
    // buttons.
    EXPECT_EQ(alerts.shown[0],
        QStringLiteral("Вход в Quobix | Пришлём на почту ссылку для входа. Аккаунт тот же, что в "
                       "расширении Quobix. | Прислать ссылку,Отмена"));
    EXPECT_EQ(alerts.prefill, QString());
    EXPECT_TRUE(alerts.example.contains("@example."));
    // Gives a request sent by mistake time to arrive; checked at once, the list would be empty
    // either way.
    QTest::qWait(50);
    EXPECT_TRUE(service.requests().isEmpty());

    // Waiting: the item stops the wait without a word.
    const auto started = finish(cloud.signIn("foo@bar.ru", {}));
    // finish returns an empty optional when it times out, so that is tested before the result is
    // read.
    ASSERT_TRUE(started && started->ok());
    EXPECT_EQ(delegate.accountTitle(), QStringLiteral("Ждём подтверждения из письма… (отменить)"));
    delegate.accountTapped();
    EXPECT_EQ(alerts.shown.size(), 1);
    EXPECT_FALSE(cloud.isWaiting());
    EXPECT_EQ(delegate.accountTitle(), QStringLiteral("Войти в Quobix…"));

    // Signed in: the item asks before signing out; "Отмена" keeps everything.
    signInAs("foo@bar.ru", QStringLiteral("tok"));
    EXPECT_EQ(delegate.accountTitle(), QStringLiteral("Выйти из Quobix (foo@bar.ru)"));
    // Two taps follow: the first is refused, the second confirmed.
    alerts.answers = {"Отмена", "Выйти"};
    delegate.accountTapped();
    ASSERT_EQ(alerts.shown.size(), 2);
    EXPECT_EQ(alerts.shown[1],
        QStringLiteral("Выйти из Quobix? | Загруженные снимки останутся в облаке и по ссылкам. | Выйти,Отмена"));
    EXPECT_TRUE(prefs.contains(PrefKey::email));
    delegate.accountTapped();
    EXPECT_FALSE(prefs.contains(PrefKey::email));
    // The stored address goes at once, but the keyring removes the token from the event loop, so
    // this has to wait.
    ASSERT_TRUE(waitForEvents([&] { return !keyring.stored; }));
    EXPECT_EQ(delegate.accountTitle(), QStringLiteral("Войти в Quobix…"));
    EXPECT_TRUE(alerts.allPlain);
}

TEST_F(AccountTest, SignInFromTheDialogRunsTheContinuationOnce)
{
    Alerts alerts;
    // The leading blanks and capitals are deliberate: the alert repeats the address as typed,
    // while the request carries it trimmed and in lower case.
    alerts.typed = QStringLiteral("  Foo@Bar.RU");
    alerts.answers = {"Прислать ссылку", "OK"};
    int continued = 0;
    delegate.askSignIn([&] { ++continued; });
    ASSERT_TRUE(waitForEvents([&] { return alerts.shown.size() == 2; }));
    EXPECT_EQ(alerts.shown[1],
        QStringLiteral("Проверь почту | Открой ссылку из письма на   Foo@Bar.RU — приложение "
                       "войдёт само, это окно можно закрыть. | OK"));
    EXPECT_EQ(jsonOf(service.requests()[0].body)["email"].toString(), QStringLiteral("foo@bar.ru"));

    // Scripted before the clock moves, so that the poll released by the two seconds finds the
    // token.
    service.script("GET", "/api/auth/poll", {Answer::json(200, R"({"status":"ok","token":"tok"})")});
    clock.advance(2s);
    ASSERT_TRUE(waitForEvents([&] { return continued > 0; }));
    // The wait above ends at the first run of the continuation; this one leaves time for a second
    // run to show up.
    QTest::qWait(50);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(alerts.shown.size(), 2);
    EXPECT_EQ(delegate.accountTitle(), QStringLiteral("Выйти из Quobix (foo@bar.ru)"));

    // Signed in, the dialog offers the stored address.
    alerts.typed = QString();
    alerts.answers = {"Отмена"};
    delegate.askSignIn([&] { ++continued; });
    EXPECT_EQ(alerts.prefill, QStringLiteral("foo@bar.ru"));
    // Cancelling does not run the continuation, even for a user who is already signed in.
    EXPECT_EQ(continued, 1);
}

// Three attempts share one Alerts object: the refused one brings shown to 2, the expired one to 5
// and the cancelled one to 7. The continuation must not run in any of them.
TEST_F(AccountTest, FailedOrExpiredSignInTellsWhy)
{
    Alerts alerts;
    int continued = 0;

    // The request is refused.
    service.script("POST", "/api/auth/request", {Answer::json(429, {})});
    // An address with tags in it, which the alerts must show literally; it is typed again in each
    // later attempt.
    alerts.typed = QStringLiteral("<b>me</b>@bar.ru");
    alerts.answers = {"Прислать ссылку", "OK"};
    delegate.askSignIn([&] { ++continued; });
    ASSERT_TRUE(waitForEvents([&] { return alerts.shown.size() == 2; }));
    EXPECT_EQ(
        alerts.shown[1], QStringLiteral("Не получилось войти | Слишком много попыток входа — попробуй через час | OK"));

    // The link expires.
    service.script("POST", "/api/auth/request", {Answer::json(200, R"({"req":"r1"})")});
    service.script("GET", "/api/auth/poll", {Answer::json(410, {})});
    // Answers for the dialog, the notice about the letter and the alert that the link has expired.
    alerts.answers = {"Прислать ссылку", "OK", "OK"};
    delegate.askSignIn([&] { ++continued; });
    ASSERT_TRUE(waitForEvents([&] { return alerts.shown.size() == 4; }));
    EXPECT_TRUE(alerts.shown[3].startsWith("Проверь почту | Открой ссылку из письма на <b>me</b>@bar.ru"));
    clock.advance(2s);
    ASSERT_TRUE(waitForEvents([&] { return alerts.shown.size() == 5; }));
    EXPECT_EQ(alerts.shown[4], QStringLiteral("Вход не завершён | Ссылка для входа устарела — запроси новую | OK"));

    // The wait is cancelled: nothing is shown.
    service.script("GET", "/api/auth/poll", {Answer::json(200, R"({"status":"ok","token":"tok"})")});
    alerts.answers = {"Прислать ссылку", "OK"};
    delegate.askSignIn([&] { ++continued; });
    ASSERT_TRUE(waitForEvents([&] { return alerts.shown.size() == 7; }));
    // The tap below cancels only while a wait is running; otherwise it would open the sign-in
    // dialog.
    ASSERT_TRUE(cloud.isWaiting());
    delegate.accountTapped();
    // The service would now hand out a token, so a poll that survived the cancelling would sign
    // the user in and be noticed below.
    clock.advance(10s);
    QTest::qWait(100);
    EXPECT_EQ(alerts.shown.size(), 7) << alerts.shown.join("\n").toStdString();
    EXPECT_EQ(continued, 0);
    EXPECT_FALSE(prefs.contains(PrefKey::email));
    EXPECT_TRUE(alerts.allPlain);
}

TEST_F(AccountTest, AccountPageCarriesTheTokenPrivately)
{
    UrlCatcher catcher;
    // A server address with a path and a trailing slash: the account page must keep the path and
    // be joined with a single slash.
    prefs.set(PrefKey::server, service.base("some/path/"));

    // Signed out: the page without a token.
    delegate.openCloud();
    ASSERT_TRUE(waitForEvents([&] { return catcher.urls.size() == 1; }));
    EXPECT_EQ(catcher.urls[0], QUrl(service.base("some/path/account")));

    // Signed in: the browser gets a private page that forwards it; the token is in the
    // fragment, with every character but letters and digits escaped.
    Keychain::useStore(&keyring);
    // The token contains characters with a meaning of their own in an address, so a missing escape
    // would show in the checks below.
    signInAs("foo@bar.ru", QStringLiteral("a+b/c=d-e"));
    delegate.openCloud();
    ASSERT_TRUE(waitForEvents([&] { return catcher.urls.size() == 2; }));
    const QUrl opened = catcher.urls[1];
    ASSERT_TRUE(opened.isLocalFile()) << opened.toString().toStdString();
    const QFileInfo page(opened.toLocalFile());
    EXPECT_EQ(page.absolutePath(), Folders::temporary());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The page holds the token, so not one permission bit for the group or for others may be set.
    EXPECT_EQ(page.permissions() & others, QFileDevice::Permissions());
    EXPECT_TRUE(page.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QFile file(page.absoluteFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // Takes the forwarding address from the page, up to the closing quote of its attribute.
    const QRegularExpressionMatch match = QRegularExpression("url=([^\"]+)\"").match(html);
    ASSERT_TRUE(match.hasMatch()) << html.toStdString();
    // Undoes the HTML escaping before parsing. Strict mode keeps QUrl from quietly repairing a
    // badly encoded address.
    const QUrl target(match.captured(1).replace("&amp;", "&"), QUrl::StrictMode);
    // Without the fragment it is the same address as for a signed-out user, so the token appears
    // in no other part of it.
    EXPECT_EQ(target.adjusted(QUrl::RemoveFragment), QUrl(service.base("some/path/account")));
    EXPECT_EQ(target.fragment(QUrl::FullyDecoded), QStringLiteral("t=a+b/c=d-e"));
    // The check ends before the hyphen, so it says nothing about how that character is written.
    EXPECT_TRUE(target.fragment(QUrl::FullyEncoded).startsWith("t=a%2Bb%2Fc%3Dd"));
}

} // namespace
