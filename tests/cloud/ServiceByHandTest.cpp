// The stand-in of the web service as a developer runs it to try the application by hand:
//   QUOBIX_STANDIN_PORT=8765 quobix_cloud_tests --gtest_also_run_disabled_tests \
//     --gtest_filter=ServiceByHand.DISABLED_Serve
// then set the preference "server" to http://127.0.0.1:8765/ and start Quobix. It serves until
// it is stopped. Any address signs in; the link counts as opened at the third poll.
#include "support/ServiceStandIn.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>

TEST(ServiceByHand, DISABLED_Serve)
{
    const quint16 port = quint16(qEnvironmentVariableIntValue("QUOBIX_STANDIN_PORT"));
    if (port == 0)
        GTEST_SKIP() << "set QUOBIX_STANDIN_PORT";
    using Answer = ServiceStandIn::Answer;
    ServiceStandIn service(port);
    ServiceStandIn storage;
    ASSERT_EQ(service.port(), port);

    service.script("POST", "/api/auth/request", {Answer::json(200, R"({"req":"by-hand"})")});
    service.script("GET", "/api/auth/poll",
        {Answer::json(200, R"({"status":"pending"})"), Answer::json(200, R"({"status":"pending"})"),
            Answer::json(200, R"({"status":"ok","token":"by-hand-token"})")});
    service.script(
        "POST", "/api/shots", {Answer::json(200, QJsonDocument(QJsonObject {{"url", service.base("s/1")}}).toJson())});
    // Enough parts for a recording of 1 GiB; the ones past its end go out empty.
    QJsonArray parts;
    for (int n = 1; n <= 128; ++n) {
        parts.append(QJsonObject {{"n", n}, {"url", storage.base(QStringLiteral("part/%1").arg(n))}});
        storage.script("PUT", "/part/" + QByteArray::number(n),
            {Answer::json(200, {}).header("ETag", "\"part-" + QByteArray::number(n) + "\"")});
    }
    service.script("POST", "/api/videos",
        {Answer::json(200, QJsonDocument(QJsonObject {{"id", "v1"}, {"parts", parts}}).toJson())});
    service.script("POST", "/api/videos/v1/complete",
        {Answer::json(200, QJsonDocument(QJsonObject {{"url", service.base("v/v1")}}).toJson())});
    service.script("GET", "/account", {Answer::json(200, "<p>Quobix</p>").header("Content-Type", "text/html")});

    std::printf("serving on %s\n", service.base().toUtf8().constData());
    std::fflush(stdout);
    QEventLoop().exec();
}
