// Uploading a recording in parts: the announcement, the part transfers with their retries,
// the completion, and the service's error answers.
#include "CloudTestKit.h"

#include "support/FileTools.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace {

using namespace std::chrono_literals;
using Answer = ServiceStandIn::Answer;

constexpr qint64 kPart = 8'388'608;

QJsonObject jsonOf(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Bytes that differ from part to part, so a body sent from the wrong offset shows.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / kPart * 13) & 0xff);
    return bytes;
}

class VideoUploadTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        signInAs("foo@bar.ru", QStringLiteral("tok"));
        service.script(
            "POST", "/api/videos/v1/complete", {Answer::json(200, R"({"url":"https://quobix.example/v/v1"})")});
    }

    // A recording of `size` bytes.
    QString recording(qint64 size)
    {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + "/rec.mp4";
        contents = pattern(size);
        EXPECT_TRUE(writeFile(path, contents));
        return path;
    }

    // Announces `count` parts on the storage stand-in, numbered from 1.
    void announce(int count, const QString& id = QStringLiteral("v1"))
    {
        QJsonArray parts;
        for (int n = 1; n <= count; ++n)
            parts.append(QJsonObject {{"n", n}, {"url", storage.base(QStringLiteral("part/%1?sig=x").arg(n))}});
        service.script("POST", "/api/videos", {Answer::json(200, json({{"id", id}, {"parts", parts}}))});
        for (int n = 1; n <= count; ++n)
            storage.script("PUT", "/part/" + QByteArray::number(n),
                {Answer::json(200, {}).header("ETag", "\"etag-" + QByteArray::number(n) + "\"")});
    }

    std::optional<CloudResult<QUrl>> upload(const QString& file, double durationSec = 12.0)
    {
        return finish(cloud.uploadVideo(file, durationSec, [this](double share) { progress << share; }), &clock);
    }

    QByteArray completionBody() const
    {
        const auto done = service.requests("POST", "/api/videos/v1/complete");
        return done.isEmpty() ? QByteArray() : done.last().body;
    }

    ServiceStandIn storage;
    ManualClock clock;
    QByteArray contents;
    QList<double> progress;
};

TEST_F(VideoUploadTest, SendsThreePartsAndCompletes)
{
    const QString file = recording(20 * 1024 * 1024);
    announce(3);
    const auto result = upload(file, 61.49);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->ok()) << messageOf(*result).toStdString();
    EXPECT_EQ(result->value(), QUrl("https://quobix.example/v/v1"));

    const ServiceStandIn::Request announcement = service.requests("POST", "/api/videos").value(0);
    EXPECT_EQ(announcement.header("Content-Type"), "application/json");
    EXPECT_EQ(announcement.header("Authorization"), "Bearer tok");
    EXPECT_EQ(jsonOf(announcement.body),
        QJsonObject({{"title", "Запись экрана"}, {"mime", "video/mp4"}, {"size", 20 * 1024 * 1024}, {"duration", 61}}));

    const auto puts = storage.requests();
    ASSERT_EQ(puts.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(puts[i].method, "PUT");
        EXPECT_EQ(puts[i].target, "/part/" + QByteArray::number(i + 1) + "?sig=x");
        EXPECT_FALSE(puts[i].has("Authorization")) << "the storage host never gets the token";
        EXPECT_FALSE(puts[i].has("Content-Type"));
        EXPECT_EQ(puts[i].body, contents.mid(i * kPart, kPart)) << "part " << i + 1;
    }
    EXPECT_EQ(puts[2].body.size(), 20 * 1024 * 1024 - 2 * kPart);

    const ServiceStandIn::Request completion = service.requests("POST", "/api/videos/v1/complete").value(0);
    EXPECT_EQ(completion.header("Authorization"), "Bearer tok");
    EXPECT_EQ(completion.header("Content-Type"), "application/json");
    EXPECT_EQ(jsonOf(completion.body),
        QJsonObject({{"parts",
            QJsonArray({QJsonObject {{"n", 1}, {"etag", "\"etag-1\""}}, QJsonObject {{"n", 2}, {"etag", "\"etag-2\""}},
                QJsonObject {{"n", 3}, {"etag", "\"etag-3\""}}})}}));
    EXPECT_EQ(progress, QList<double>({1.0 / 3, 2.0 / 3, 1.0}));
    EXPECT_EQ(QFile(file).size(), 20 * 1024 * 1024) << "the recording is never changed";
}

TEST_F(VideoUploadTest, DurationIsWholeSecondsAtLeastOne)
{
    const QString file = recording(1000);
    service.script("POST", "/api/videos", {Answer::json(500, {})});
    const std::pair<double, int> rows[] = {
        {0.4, 1},
        {2.5, 3},
        {61.49, 61},
        {0.0, 1},
        {-3.0, 1},
        {std::nan(""), 1},
        {std::numeric_limits<double>::infinity(), 1},
    };
    for (auto [seconds, announced] : rows) {
        const auto result = upload(file, seconds);
        ASSERT_TRUE(result);
        EXPECT_EQ(messageOf(*result), QStringLiteral("Сервер ответил ошибкой (500)"));
        EXPECT_EQ(jsonOf(service.requests().last().body).value("duration").toInteger(), announced) << seconds;
    }
}

TEST_F(VideoUploadTest, PartTransfersAreRetriedTwice)
{
    const QString file = recording(1000);
    const Answer stored = Answer::json(200, {}).header("ETag", "W/\"x 1\"");
    const struct {
        QList<Answer> answers;
        int attempts;
        QList<std::chrono::milliseconds> at; // when each attempt went out
        bool ok;
    } rows[] = {
        {{Answer::json(500, {}), Answer::json(503, {}), stored}, 3, {0s, 2s, 6s}, true},
        {{Answer::json(500, {})}, 3, {0s, 2s, 6s}, false},
        {{Answer::json(403, {}), Answer::json(404, {}), Answer::json(500, {})}, 3, {0s, 2s, 6s}, false},
        {{Answer::json(200, {})}, 1, {0s}, false},
    };
    for (const auto& row : rows) {
        announce(1);
        storage.script("PUT", "/part/1", row.answers);
        const int before = int(storage.requests().size());
        QList<std::chrono::milliseconds> at;
        const auto start = clock.now();
        const auto connection
            = QObject::connect(&storage, &ServiceStandIn::requestArrived, [&] { at << clock.now() - start; });
        progress.clear();
        const auto result = upload(file);
        QObject::disconnect(connection);
        ASSERT_TRUE(result);
        EXPECT_EQ(int(storage.requests().size()) - before, row.attempts);
        EXPECT_EQ(at, row.at);
        EXPECT_EQ(result->ok(), row.ok) << messageOf(*result).toStdString();
        if (row.ok) {
            EXPECT_EQ(jsonOf(completionBody())["parts"][0]["etag"].toString(), QStringLiteral("W/\"x 1\""));
            EXPECT_EQ(progress, QList<double>({1.0}));
        } else {
            EXPECT_EQ(messageOf(*result), QStringLiteral("Нет связи с quobix.ru"));
            EXPECT_TRUE(progress.isEmpty());
        }
    }
}

TEST_F(VideoUploadTest, PartsAsAnnounced)
{
    // Three parts announced for a file of two: the third goes out empty, and the upload
    // succeeds; the client does not check that the parts cover the file.
    const QString file = recording(2 * kPart);
    announce(3);
    auto result = upload(file);
    ASSERT_TRUE(result && result->ok());
    ASSERT_EQ(storage.requests().size(), 3);
    EXPECT_EQ(storage.requests()[1].body, contents.mid(kPart));
    EXPECT_TRUE(storage.requests()[2].body.isEmpty());
    EXPECT_EQ(progress, QList<double>({1.0 / 3, 2.0 / 3, 1.0}));

    // Parts out of order are read from their own offsets and listed in the order sent.
    QJsonArray parts {QJsonObject {{"n", 2}, {"url", storage.base("part/2")}},
        QJsonObject {{"n", 1}, {"url", storage.base("part/1")}}};
    service.script("POST", "/api/videos", {Answer::json(200, json({{"id", "v1"}, {"parts", parts}}))});
    result = upload(file);
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(storage.requests()[3].body, contents.mid(kPart));
    EXPECT_EQ(storage.requests()[4].body, contents.left(kPart));
    const QJsonArray sent = jsonOf(completionBody())["parts"].toArray();
    EXPECT_EQ(sent[0]["n"].toInt(), 2);
    EXPECT_EQ(sent[1]["n"].toInt(), 1);

    // No parts: the completion lists none and progress is never reported.
    progress.clear();
    announce(0);
    result = upload(file);
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(jsonOf(completionBody()), QJsonObject({{"parts", QJsonArray()}}));
    EXPECT_TRUE(progress.isEmpty());
}

TEST_F(VideoUploadTest, UnusableAnnouncementsAndParts)
{
    const QString file = recording(1000);
    const QString victim = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/.bashrc";
    ASSERT_TRUE(writeFile(victim, "keep me"));
    const QString part = storage.base("part/1");
    const struct {
        QByteArray announced;
        const char* message;
    } rows[] = {
        {R"({})", "Сервер ответил ошибкой (bad_json)"},
        {R"({"id":"v1"})", "Сервер ответил ошибкой (bad_json)"},
        {R"({"id":7,"parts":[]})", "Сервер ответил ошибкой (bad_json)"},
        {R"({"id":"v1","parts":{}})", "Сервер ответил ошибкой (bad_json)"},
        {R"({"id":"v1","parts":[5]})", "Сервер ответил ошибкой (bad_json)"},
        {R"({"id":"..","parts":[]})", "Сервер ответил ошибкой (bad_json)"},
        {"not json", "Сервер ответил ошибкой (bad_json)"},
        {R"({"id":"v1","parts":[{"n":1}]})", "Сервер ответил ошибкой (bad_part)"},
        {R"({"id":"v1","parts":[{"url":"URL"}]})", "Сервер ответил ошибкой (bad_part)"},
        {R"({"id":"v1","parts":[{"n":"1","url":"URL"}]})", "Сервер ответил ошибкой (bad_part)"},
        {R"({"id":"v1","parts":[{"n":0,"url":"URL"}]})", "Сервер ответил ошибкой (bad_part)"},
        {R"({"id":"v1","parts":[{"n":1.5,"url":"URL"}]})", "Сервер ответил ошибкой (bad_part)"},
        {R"({"id":"v1","parts":[{"n":1e300,"url":"URL"}]})", "Сервер ответил ошибкой (bad_part)"},
        {R"({"id":"v1","parts":[{"n":1,"url":"part/1"}]})", "Сервер ответил ошибкой (bad_part)"},
        {R"({"id":"v1","parts":[{"n":1,"url":"FILE"}]})", "Сервер ответил ошибкой (bad_part)"},
        {R"({"id":"v1","parts":[{"n":1,"url":"http://quobix.example/part/1"}]})", "Сервер ответил ошибкой (bad_part)"},
        {R"({"id":"v1","parts":[{"n":1,"url":"ftp://quobix.example/part/1"}]})", "Сервер ответил ошибкой (bad_part)"},
    };
    for (const auto& row : rows) {
        QByteArray body = row.announced;
        body.replace("URL", part.toUtf8()).replace("FILE", QUrl::fromLocalFile(victim).toEncoded());
        service.script("POST", "/api/videos", {Answer::json(200, body)});
        const auto result = upload(file);
        ASSERT_TRUE(result) << body.constData();
        EXPECT_EQ(messageOf(*result), QString::fromUtf8(row.message)) << body.constData();
    }
    EXPECT_TRUE(storage.requests().isEmpty());
    EXPECT_TRUE(service.requests("POST", "/api/videos/v1/complete").isEmpty());
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");

    // A completion without a link.
    announce(1);
    service.script("POST", "/api/videos/v1/complete", {Answer::json(200, R"({"link":"x"})")});
    const auto result = upload(file);
    ASSERT_TRUE(result);
    EXPECT_EQ(messageOf(*result), QStringLiteral("Сервер ответил ошибкой (bad_json)"));
}

TEST_F(VideoUploadTest, NothingIsSentForAnEmptyOrMissingFileOrWhenSignedOut)
{
    announce(1);
    const int before = int(service.requests().size());
    auto result = upload(recording(0));
    ASSERT_TRUE(result);
    EXPECT_EQ(messageOf(*result), QStringLiteral("Сервер ответил ошибкой (empty_file)"));
    result = upload(QStringLiteral("/nonexistent/rec.mp4"));
    ASSERT_TRUE(result);
    EXPECT_EQ(messageOf(*result), QStringLiteral("Сервер ответил ошибкой (empty_file)"));
    prefs.remove(PrefKey::email);
    result = upload(recording(1000));
    ASSERT_TRUE(result);
    EXPECT_TRUE(failedWith(*result, CloudError::Kind::notSignedIn));
    EXPECT_EQ(service.requests().size(), before);
}

TEST_F(VideoUploadTest, ErrorAnswersOfTheService)
{
    const QString file = recording(1000);
    const struct {
        int status;
        QByteArray body;
        const char* message;
    } rows[] = {
        {401, R"({"error":"quota_daily"})", "Нужно войти в Quobix"},
        {413, R"({})", "Сервер ответил ошибкой (413)"},
        {429, "busy", "Сервер ответил ошибкой (429)"},
        {403, R"({"error":"quota_daily"})", "Дневной лимит загрузок исчерпан"},
        {403, R"({"error":"too_long","limit":299})", "На твоём тарифе запись до 4 мин — файл сохранён на компьютере"},
        {403, R"({"error":"too_long","limit":600})", "На твоём тарифе запись до 10 мин — файл сохранён на компьютере"},
        {403, R"({"error":"too_long"})", "На твоём тарифе запись до 5 мин — файл сохранён на компьютере"},
        {403, R"({"error":"too_long","limit":"300"})", "На твоём тарифе запись до 5 мин — файл сохранён на компьютере"},
        {413, R"({"error":"too_big"})", "Снимок слишком большой для загрузки"},
        {403, R"({"error":"quota_videos"})", "В облаке уже максимум записей для твоего тарифа"},
        {507, R"({"error":"quota_storage"})", "Место в облаке закончилось"},
        {400, R"({"error":"Quota_Daily"})", "Сервер ответил ошибкой (Quota_Daily)"},
        {400, R"({"error":"<b>bold</b>"})", "Сервер ответил ошибкой (<b>bold</b>)"},
        {400, R"({"error":5})", "Сервер ответил ошибкой (400)"},
    };
    for (const auto& row : rows) {
        service.script("POST", "/api/videos", {Answer::json(row.status, row.body)});
        auto result = upload(file);
        ASSERT_TRUE(result);
        EXPECT_EQ(messageOf(*result), QString::fromUtf8(row.message)) << row.body.constData();

        // The completion's errors read the same.
        announce(1);
        service.script("POST", "/api/videos/v1/complete", {Answer::json(row.status, row.body)});
        result = upload(file);
        ASSERT_TRUE(result);
        EXPECT_EQ(messageOf(*result), QString::fromUtf8(row.message)) << "completion " << row.body.constData();
    }
    // A refused video upload leaves the user signed in.
    EXPECT_TRUE(prefs.contains(PrefKey::email));
    EXPECT_EQ(keyring.stored, QStringLiteral("tok"));
}

TEST_F(VideoUploadTest, VideoIdIsOnePathSegment)
{
    const QString file = recording(1000);
    const QString id = QStringLiteral("../../x y/?#%2F..");
    announce(1, id);
    const auto result = upload(file);
    ASSERT_TRUE(result);
    const ServiceStandIn::Request completion = service.requests().last();
    EXPECT_EQ(completion.method, "POST");
    EXPECT_TRUE(completion.query.isEmpty());
    const QList<QByteArray> segments = completion.path.split('/');
    ASSERT_EQ(segments.size(), 5) << completion.path.constData();
    EXPECT_EQ(segments[1], "api");
    EXPECT_EQ(segments[2], "videos");
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(segments[3])), id);
    EXPECT_EQ(segments[4], "complete");
    EXPECT_EQ(completion.header("Authorization"), "Bearer tok");
}

} // namespace
