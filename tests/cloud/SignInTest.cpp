// Sign-in by an e-mailed link: the request, the wait that polls the service, cancelling and
// replacing it, and keeping the token.
#include "CloudTestKit.h"

#include "cloud/ServiceAddress.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QUrlQuery>

namespace {

using namespace std::chrono_literals;
using Answer = ServiceStandIn::Answer;

QJsonObject jsonOf(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

struct Completion {
    int calls = 0;
    std::optional<CloudResult<QString>> result;
    std::function<void(const CloudResult<QString>&)> callback()
    {
        return [this](const CloudResult<QString>& r) {
            ++calls;
            result = r;
        };
    }
};

class SignInTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        service.script("POST", "/api/auth/request", {Answer::json(200, R"({"req":"r1"})")});
    }

    // Signs in and waits until the wait runs.
    void startWait(Completion& completion, const QString& email = QStringLiteral("  Foo@Bar.RU\n"))
    {
        const auto started = finish(cloud.signIn(email, completion.callback()));
        ASSERT_TRUE(started && started->ok()) << (started ? messageOf(*started).toStdString() : "no answer");
        ASSERT_TRUE(cloud.isWaiting());
    }

    int polls() const { return int(service.requests("GET", "/api/auth/poll").size()); }

    // Moves the clock on; a poll that goes out meanwhile is answered and dealt with, so the
    // wait is asleep again (its sleep and its time limit pending on the clock) or over.
    void tick(std::chrono::milliseconds by)
    {
        clock.advance(by);
        waitForEvents([&] { return clock.pending() >= 2 || !cloud.isWaiting(); }, 3000);
    }

    ManualClock clock;
};

TEST_F(SignInTest, AnswersToTheSignInRequest)
{
    // The first row starts a wait; every failure after it must leave that wait running.
    const struct {
        Answer answer;
        const char* message; // empty: the wait starts
    } rows[] = {
        {Answer::json(200, R"({"req":"r1"})"), ""},
        {Answer::json(200, R"({})"), "Сервер ответил ошибкой (bad_json)"},
        {Answer::json(200, R"({"req":17})"), "Сервер ответил ошибкой (bad_json)"},
        {Answer::json(200, "not json"), "Сервер ответил ошибкой (bad_json)"},
        {Answer::json(400, R"({"error":"email"})"), "Похоже, в адресе почты опечатка"},
        {Answer::json(429, {}), "Слишком много попыток входа — попробуй через час"},
        {Answer::json(502, {}), "Не получилось отправить письмо, попробуй ещё раз"},
        {Answer::json(500, {}), "Сервер ответил ошибкой (500)"},
        {Answer::json(404, {}), "Сервер ответил ошибкой (404)"},
        {Answer::dropped(), "Нет связи с quobix.ru"},
    };
    ASSERT_EQ(ServiceAddress::builtIn().host(), QStringLiteral("quobix.ru"));
    for (const auto& row : rows) {
        service.script("POST", "/api/auth/request", {row.answer});
        const int sent = int(service.requests().size());
        Completion completion;
        const auto result = finish(cloud.signIn(QStringLiteral("  Foo@Bar.RU\n"), completion.callback()));
        ASSERT_TRUE(result) << row.message;
        EXPECT_EQ(messageOf(*result), QString::fromUtf8(row.message));
        EXPECT_TRUE(cloud.isWaiting()) << row.message;

        ASSERT_GT(service.requests().size(), sent);
        const ServiceStandIn::Request request = service.requests()[sent];
        EXPECT_EQ(request.path, "/api/auth/request");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_FALSE(request.has("Authorization"));
        EXPECT_EQ(jsonOf(request.body), QJsonObject({{"email", "foo@bar.ru"}}));
    }
    // The wait still polls for the first request id.
    clock.advance(2s);
    ASSERT_TRUE(service.waitForRequests(int(service.requests().size()) + 1));
    EXPECT_EQ(service.requests().last().query, "req=r1");
}

TEST_F(SignInTest, FailsWithoutAnAnswerOrAUsableAddress)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    prefs.set(PrefKey::server, QStringLiteral("http://127.0.0.1:%1/").arg(port));
    Completion completion;
    auto result = finish(cloud.signIn(QStringLiteral("a@b.ru"), completion.callback()));
    ASSERT_TRUE(result);
    EXPECT_TRUE(failedWith(*result, CloudError::Kind::network));

    // A "server" that would carry the address in clear is refused before anything is sent.
    prefs.set(PrefKey::server, QStringLiteral("http://quobix.example/"));
    result = finish(cloud.signIn(QStringLiteral("a@b.ru"), completion.callback()));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
    EXPECT_FALSE(isServiceError(*result));
    EXPECT_TRUE(messageOf(*result).contains("https://"));
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_FALSE(cloud.isWaiting());
    EXPECT_EQ(completion.calls, 0);
}

TEST_F(SignInTest, PollsEveryTwoSecondsUntilTheLinkIsOpened)
{
    service.script("GET", "/api/auth/poll",
        {Answer::json(200, R"({"status":"pending"})"), Answer::json(200, R"({"status":"OK","token":"t"})"),
            Answer::json(200, R"({"status":"ok"})"), Answer::json(200, R"({"status":"ok","token":5})"),
            Answer::json(200, "garbage"), Answer::json(500, {}), Answer::json(401, {}),
            Answer::json(200, R"({"status":"ok","token":"secret-1"})")});
    bool emailAtWrite = true;
    keyring.onWrite = [&] { emailAtWrite = prefs.contains(PrefKey::email); };
    Completion completion;
    startWait(completion);

    tick(1999ms);
    EXPECT_EQ(polls(), 0) << "the first poll goes out 2 s after the answer";
    for (int n = 1; n <= 7; ++n) {
        tick(1ms);
        ASSERT_EQ(polls(), n);
        EXPECT_EQ(service.requests().last().query, "req=r1");
        EXPECT_TRUE(cloud.isWaiting()) << "poll " << n;
        tick(1999ms);
        EXPECT_EQ(polls(), n) << "one poll at a time, 2 s after the last answer";
    }
    EXPECT_EQ(completion.calls, 0);
    EXPECT_FALSE(keyring.stored);

    tick(1ms);
    ASSERT_TRUE(waitForEvents([&] { return completion.calls > 0; }));
    const ServiceStandIn::Request poll = service.requests().last();
    EXPECT_TRUE(poll.body.isEmpty());
    EXPECT_FALSE(poll.has("Authorization"));
    ASSERT_TRUE(completion.result->ok());
    EXPECT_EQ(completion.result->value(), QStringLiteral("foo@bar.ru"));
    EXPECT_EQ(keyring.stored, QStringLiteral("secret-1"));
    EXPECT_EQ(keyring.names.last(), QStringLiteral("ru.quobix.mac/token"));
    EXPECT_FALSE(emailAtWrite) << "the token is stored before the address";
    EXPECT_EQ(prefs.string(PrefKey::email), QStringLiteral("foo@bar.ru"));
    EXPECT_FALSE(cloud.isWaiting());
    tick(10s);
    EXPECT_EQ(polls(), 8);
    EXPECT_EQ(completion.calls, 1);
}

TEST_F(SignInTest, ExpiresOnRefusalOrAfterFifteenMinutes)
{
    for (const int status : {404, 410}) {
        service.script(
            "GET", "/api/auth/poll", {Answer::json(200, R"({"status":"pending"})"), Answer::json(status, {})});
        const int before = polls();
        Completion completion;
        startWait(completion);
        tick(2s);
        tick(2s);
        ASSERT_TRUE(waitForEvents([&] { return completion.calls > 0; })) << status;
        EXPECT_EQ(polls() - before, 2);
        EXPECT_TRUE(failedWith(*completion.result, CloudError::Kind::expired)) << status;
        EXPECT_EQ(messageOf(*completion.result), QStringLiteral("Ссылка для входа устарела — запроси новую"));
        EXPECT_FALSE(cloud.isWaiting());
        EXPECT_FALSE(prefs.contains(PrefKey::email));
    }

    service.script("GET", "/api/auth/poll", {Answer::json(200, R"({"status":"pending"})")});
    const int before = polls();
    Completion completion;
    startWait(completion);
    const auto start = clock.now();
    while (completion.calls == 0 && clock.now() - start < 1000s)
        tick(2s);
    EXPECT_EQ(clock.now() - start, 900s) << "the limit counts from the start of the wait";
    EXPECT_EQ(polls() - before, 450);
    ASSERT_EQ(completion.calls, 1);
    EXPECT_TRUE(failedWith(*completion.result, CloudError::Kind::expired));
    EXPECT_FALSE(cloud.isWaiting());
    EXPECT_FALSE(keyring.stored);
}

TEST_F(SignInTest, CancelledWaitNeverStoresNorCompletes)
{
    // Cancelled while asleep.
    Completion asleep;
    startWait(asleep);
    tick(1s);
    cloud.cancelWait();
    EXPECT_FALSE(cloud.isWaiting());
    tick(10s);
    EXPECT_EQ(polls(), 0);

    // Signed out while a poll is under way whose answer is then "ok": the sign-out stands.
    service.script("GET", "/api/auth/poll", {Answer::json(200, R"({"status":"ok","token":"late"})").after(300)});
    Completion inFlight;
    startWait(inFlight);
    const int answered = service.answered();
    clock.advance(2s);
    ASSERT_TRUE(waitForEvents([&] { return polls() == 1; }));
    cloud.signOut();
    ASSERT_TRUE(service.waitForAnswers(answered + 1));
    QTest::qWait(100);
    tick(10s);

    // Cancelled while the token is being stored: nothing of it stays.
    service.script("GET", "/api/auth/poll", {Answer::json(200, R"({"status":"ok","token":"storing"})")});
    keyring.delayMs = 200;
    Completion storing;
    startWait(storing);
    const qsizetype keyringCalls = keyring.names.size();
    clock.advance(2s);
    ASSERT_TRUE(waitForEvents([&] { return keyring.names.size() > keyringCalls; }));
    EXPECT_TRUE(cloud.isWaiting()) << "the wait runs until the token is kept";
    cloud.cancelWait();
    QTest::qWait(600);
    tick(10s);

    EXPECT_EQ(asleep.calls + inFlight.calls + storing.calls, 0);
    EXPECT_FALSE(prefs.contains(PrefKey::email));
    EXPECT_FALSE(keyring.stored);
    EXPECT_FALSE(keyring.log.contains("write late"));
    const auto token = finish(Keychain::token());
    ASSERT_TRUE(token && token->ok());
    EXPECT_FALSE(token->value());
}

TEST_F(SignInTest, SecondSignInReplacesTheFirst)
{
    service.script("GET", "/api/auth/poll", {Answer::json(200, R"({"status":"ok","token":"t2"})")});
    Completion first;
    startWait(first, QStringLiteral("first@bar.ru"));
    tick(1s);
    service.script("POST", "/api/auth/request", {Answer::json(200, R"({"req":"r2"})")});
    Completion second;
    startWait(second, QStringLiteral("second@bar.ru"));
    tick(1s); // the first wait would have polled now
    EXPECT_EQ(polls(), 0);
    tick(1s);
    ASSERT_TRUE(waitForEvents([&] { return second.calls > 0; }));
    EXPECT_EQ(polls(), 1);
    EXPECT_EQ(service.requests().last().query, "req=r2");
    tick(10s);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(prefs.string(PrefKey::email), QStringLiteral("second@bar.ru"));
}

TEST_F(SignInTest, RequestIdIsOneQueryValue)
{
    const QString id = QStringLiteral("a&b=c#d e+f/g?h%zz;ж");
    QJsonObject answer {{"req", id}};
    service.script("POST", "/api/auth/request", {Answer::json(200, QJsonDocument(answer).toJson())});
    service.script("GET", "/api/auth/poll", {Answer::json(200, R"({"status":"pending"})")});
    Completion completion;
    startWait(completion);
    tick(2s);
    ASSERT_EQ(polls(), 1);
    const ServiceStandIn::Request poll = service.requests().last();
    EXPECT_EQ(poll.path, "/api/auth/poll");
    EXPECT_TRUE(poll.query.startsWith("req="));
    EXPECT_FALSE(poll.query.mid(4).contains('&'));
    EXPECT_FALSE(poll.query.mid(4).contains('+'));
    EXPECT_FALSE(poll.target.contains('#'));
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(poll.query.mid(4))), id);
}

TEST_F(SignInTest, TokenTheKeyringCannotKeepFailsTheSignIn)
{
    service.script("GET", "/api/auth/poll", {Answer::json(200, R"({"status":"ok","token":"t"})")});
    keyring.failWrites = true;
    Completion completion;
    startWait(completion);
    tick(2s);
    ASSERT_TRUE(waitForEvents([&] { return completion.calls > 0; }));
    ASSERT_FALSE(completion.result->ok());
    EXPECT_FALSE(isServiceError(*completion.result));
    EXPECT_TRUE(messageOf(*completion.result).contains(QStringLiteral("хранилище паролей")));
    EXPECT_FALSE(prefs.contains(PrefKey::email));
    EXPECT_FALSE(cloud.isWaiting());
    const auto token = finish(Keychain::token());
    ASSERT_TRUE(token && token->ok());
    EXPECT_FALSE(token->value()) << "the token that was not kept is not used either";
}

TEST_F(SignInTest, ApiPathsDropThePathOfTheServerPreference)
{
    prefs.set(PrefKey::server, service.base("some/path/"));
    Completion completion;
    startWait(completion);
    EXPECT_EQ(service.requests().last().target, "/api/auth/request");
}

} // namespace
