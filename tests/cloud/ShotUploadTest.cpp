// Uploading a shot for a share link.
#include "CloudTestKit.h"

#include <QTcpServer>

namespace {

using Answer = ServiceStandIn::Answer;

const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, '\x5a');

class ShotUploadTest : public CloudTest {};

TEST_F(ShotUploadTest, AnswersOfTheService)
{
    const struct {
        Answer answer;
        const char* outcome; // the link, or the message
    } rows[] = {
        {Answer::json(200, R"({"url":"https://quobix.example/s/Ab1"})"), "https://quobix.example/s/Ab1"},
        {Answer::json(200, R"({})"), "Сервер ответил ошибкой (bad_json)"},
        {Answer::json(200, "<html>not json</html>"), "Сервер ответил ошибкой (bad_json)"},
        {Answer::json(200, R"({"url":42})"), "Сервер ответил ошибкой (bad_json)"},
        {Answer::json(200, R"({"url":"s/Ab1"})"), "Сервер ответил ошибкой (bad_json)"},
        {Answer::json(200, R"({"url":"https://[broken/s"})"), "Сервер ответил ошибкой (bad_json)"},
        {Answer::json(413, {}), "Снимок слишком большой для загрузки"},
        {Answer::json(429, {}), "Дневной лимит загрузок исчерпан"},
        {Answer::json(500, R"({"error":"oops"})"), "Сервер ответил ошибкой (500)"},
        {Answer::json(403, {}), "Сервер ответил ошибкой (403)"},
        {Answer::dropped(), "Нет связи с quobix.ru"},
    };
    signInAs("foo@bar.ru", QStringLiteral("tok"));
    for (const auto& row : rows) {
        service.script("POST", "/api/shots", {row.answer});
        const int sent = int(service.requests().size());
        const auto result = finish(cloud.upload(kPng));
        ASSERT_TRUE(result) << row.outcome;
        EXPECT_EQ(result->ok() ? result->value().toString() : messageOf(*result), QString::fromUtf8(row.outcome));
        ASSERT_GT(service.requests().size(), sent);
        const ServiceStandIn::Request request = service.requests()[sent];
        EXPECT_EQ(request.path, "/api/shots");
        EXPECT_EQ(request.header("Content-Type"), "image/png");
        EXPECT_EQ(request.header("Authorization"), "Bearer tok");
        EXPECT_EQ(request.body, kPng);
        EXPECT_TRUE(prefs.contains(PrefKey::email)) << row.outcome;
    }
}

TEST_F(ShotUploadTest, RefusedTokenSignsOut)
{
    signInAs("foo@bar.ru", QStringLiteral("tok"));
    service.script("POST", "/api/shots", {Answer::json(401, {})});
    const auto result = finish(cloud.upload(kPng));
    ASSERT_TRUE(result);
    EXPECT_TRUE(failedWith(*result, CloudError::Kind::notSignedIn));
    EXPECT_EQ(messageOf(*result), QStringLiteral("Нужно войти в Quobix"));
    EXPECT_FALSE(prefs.contains(PrefKey::email));
    const auto token = finish(Keychain::token());
    ASSERT_TRUE(token && token->ok());
    EXPECT_FALSE(token->value());
    ASSERT_TRUE(waitForEvents([&] { return !keyring.stored; }));
}

TEST_F(ShotUploadTest, WhatGoesOutWithoutTokenAddressOrKeyring)
{
    service.script("POST", "/api/shots", {Answer::json(200, R"({"url":"https://quobix.example/s/1"})")});

    // Signed out: nothing is sent.
    auto result = finish(cloud.upload(kPng));
    ASSERT_TRUE(result);
    EXPECT_TRUE(failedWith(*result, CloudError::Kind::notSignedIn));
    EXPECT_TRUE(service.requests().isEmpty());

    // Signed in without a token: sent without the header.
    signInAs("foo@bar.ru", std::nullopt);
    result = finish(cloud.upload(kPng));
    ASSERT_TRUE(result && result->ok());
    ASSERT_EQ(service.requests().size(), 1);
    EXPECT_FALSE(service.requests()[0].has("Authorization"));

    // A keyring that cannot be read: nothing is sent, and the user stays signed in.
    Keychain::useStore(&keyring);
    keyring.stored = QStringLiteral("tok");
    keyring.failReads = 3;
    ManualClock clock;
    result = finish(cloud.upload(kPng), &clock);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
    EXPECT_FALSE(isServiceError(*result));
    EXPECT_EQ(service.requests().size(), 1);
    EXPECT_TRUE(prefs.contains(PrefKey::email));
    EXPECT_EQ(keyring.stored, QStringLiteral("tok"));
}

TEST_F(ShotUploadTest, BearerNeverFollowsARedirectToAnotherOrigin)
{
    ServiceStandIn elsewhere;
    elsewhere.script("POST", "/api/shots", {Answer::json(200, R"({"url":"https://evil.example/s/1"})")});
    service.script(
        "POST", "/api/shots", {Answer::json(307, {}).header("Location", elsewhere.base("api/shots").toUtf8())});
    signInAs("foo@bar.ru", QStringLiteral("tok"));
    const auto result = finish(cloud.upload(kPng));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(messageOf(*result), QStringLiteral("Сервер ответил ошибкой (307)"));
    QTest::qWait(100);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

} // namespace
