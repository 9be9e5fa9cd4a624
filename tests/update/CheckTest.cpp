// Asking the service for a newer version, offering it, and reporting failures.
#include "UpdateTestKit.h"

#include "support/ManualClock.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

namespace {

using Answer = ServiceStandIn::Answer;

// Expected alerts are written as title, text and comma-separated buttons, joined by " | ". This is
// the shared ending for a release that can be installed in place.
const QString kInPlace = "\n\nQuobix скачает новую версию, заменит себя и откроется снова — секунд за десять. | "
                         "Обновить сейчас,При следующем запуске,Позже";
const QString kFailed = "Не получилось проверить | Нет связи с quobix.ru. Попробуйте позже. | OK";
const QString kLatest = "У вас последняя версия | Quobix 1.4 — новее пока нет. | OK";

class CheckTest : public UpdateTest {
protected:
    // One scripted answer may have to serve several checks in a row, as in the test across
    // launches.
    void answer(const Answer& a) { service.script("GET", "/api/mac/version", {a}); }
    // Runs a check to its end.
    void check(bool manual, bool launch = false, Updater* u = nullptr)
    {
        bool done = false;
        // The lambda captures nothing on purpose: it is a temporary that dies after the call,
        // while the suspended coroutine still needs its data. Parameters live in the coroutine
        // frame, and the references point to objects that outlast the wait.
        [](Updater& u, bool manual, bool launch, bool& done) -> QCoro::Task<> {
            co_await u.check(manual, launch);
            done = true;
        }(u ? *u : *updater, manual, launch, done);
        ASSERT_TRUE(waitForEvents([&] { return done; }, 10000));
    }
};

TEST_F(CheckTest, ManualCheckOffersOrSaysWhyNot)
{
    const QString file = service.base("files/Quobix-1.5-x86_64.tar.xz");
    // Also the expected result for the relative address, which must resolve against the service to
    // this same full URL, and for notes of the wrong type, which count as empty.
    const std::optional<Updater::Release> found15 {{"1.5", {}, QUrl(file)}};
    const struct {
        const char* name;
        Answer answer;
        QString shown;
        std::optional<Updater::Release> available; // after the check, from none before
    } rows[] = {
        {"newer", Answer::json(200, ("{\"version\":\"1.5\",\"url\":\"" + file + "\"}").toUtf8()),
            "Вышла Quobix 1.5 | У вас 1.4." + kInPlace, found15},
        {"newer, with notes",
            Answer::json(200, ("{\"version\":\"1.5\",\"url\":\"" + file + "\",\"notes\":\"Быстрее\"}").toUtf8()),
            "Вышла Quobix 1.5 | У вас 1.4.\n\nЧто нового:\nБыстрее" + kInPlace,
            Updater::Release {"1.5", "Быстрее", QUrl(file)}},
        {"notes not a string",
            Answer::json(200, ("{\"version\":\"1.5\",\"url\":\"" + file + "\",\"notes\":null}").toUtf8()),
            "Вышла Quobix 1.5 | У вас 1.4." + kInPlace, found15},
        {"relative url", Answer::json(200, R"({"version":"1.5","url":"/files/Quobix-1.5-x86_64.tar.xz"})"),
            "Вышла Quobix 1.5 | У вас 1.4." + kInPlace, found15},
        {"equal", Answer::json(200, R"({"version":"1.4","url":"/f"})"), kLatest, std::nullopt},
        {"older", Answer::json(200, R"({"version":"1.3.9","url":"/f"})"), kLatest, std::nullopt},
        {"304", Answer::json(304, {}), kFailed, std::nullopt},
        {"500", Answer::json(500, R"({"version":"1.5","url":"/f"})"), kFailed, std::nullopt},
        {"an array", Answer::json(200, R"([{"version":"1.5","url":"/f"}])"), kFailed, std::nullopt},
        {"no url", Answer::json(200, R"({"version":"1.5"})"), kFailed, std::nullopt},
        {"url not a string", Answer::json(200, R"({"version":"1.5","url":7})"), kFailed, std::nullopt},
        {"not JSON", Answer::json(200, "<html>"), kFailed, std::nullopt},
        {"download in clear elsewhere", Answer::json(200, R"({"version":"1.5","url":"http://example.com/q.tar.xz"})"),
            kFailed, std::nullopt},
        {"version that would name a path", Answer::json(200, R"({"version":"9/../../x","url":"/f"})"), kFailed,
            std::nullopt},
        {"no answer", Answer::dropped(), kFailed, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so a release found by an earlier row cannot pass for this row's
        // result.
        updater->available.reset();
        answer(row.answer);
        AlertAnswers alerts;
        // Declines the offer in the rows that make one, so no download starts.
        alerts.answers << "Позже";
        check(true);
        // Comparing the whole list also proves that exactly one alert appeared.
        EXPECT_EQ(alerts.shown, QStringList {row.shown});
        EXPECT_EQ(updater->available, row.available);
    }
}

TEST_F(CheckTest, FailedCheckKeepsWhatWasFoundAndAVersionRequestSaysWhoAsks)
{
    answer(Answer::json(200, R"({"version":"2.0","url":"/f"})"));
    // An automatic check made at launch; the one after it is automatic too, but not at launch.
    check(false, true);
    ASSERT_TRUE(updater->available);
    answer(Answer::json(500, {}));
    check(false);
    ASSERT_TRUE(updater->available);
    EXPECT_EQ(updater->available->version, "2.0");

    const QList<ServiceStandIn::Request> asked = service.requests("GET", "/api/mac/version");
    ASSERT_EQ(asked.size(), 2);
    const QUrlQuery first(QString::fromLatin1(asked[0].query));
    const QString install = prefs.string(PrefKey::statsInstall);
    // Parsing and printing the id again must give the same text, so lowercase letters, braces or
    // anything that is no UUID would make the two sides differ.
    EXPECT_EQ(QUuid::fromString(install).toString(QUuid::WithoutBraces).toUpper(), install);
    EXPECT_EQ(first.queryItemValue("i"), install);
    EXPECT_EQ(first.queryItemValue("v"), "1.4");
    // Exactly two numbers: "6.8" passes, "6.8.0" does not.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+$").match(first.queryItemValue("os")).hasMatch());
    EXPECT_EQ(first.queryItemValue("a"), "x86_64");
    EXPECT_EQ(first.queryItemValue("launch"), "1");
    // A later check leaves the parameter out altogether instead of sending 0.
    EXPECT_FALSE(QUrlQuery(QString::fromLatin1(asked[1].query)).hasQueryItem("launch"));
    // The same install id every time.
    EXPECT_EQ(QUrlQuery(QString::fromLatin1(asked[1].query)).queryItemValue("i"), install);
}

TEST_F(CheckTest, AutomaticChecksHandEachVersionOverOnceEvenAcrossLaunches)
{
    QStringList handed;
    // Both updaters feed the same list, so it shows what was handed over across the simulated
    // launches.
    const auto collect = [&](Updater& u) { u.onFound = [&](const Updater::Release& r) { handed << r.version; }; };
    collect(*updater);
    AlertAnswers alerts;
    answer(Answer::json(200, R"({"version":"1.5","url":"/f"})"));
    check(false, true);
    check(false);
    EXPECT_EQ(handed, QStringList {"1.5"});
    // The version is remembered in the preferences, which is how a later Updater can know it was
    // already announced.
    EXPECT_EQ(prefs.string(PrefKey::updateShown), "1.5");

    // The next launch stays silent about the same version, yet still holds it for the menu.
    Updater relaunched;
    configure(relaunched);
    collect(relaunched);
    check(false, true, &relaunched);
    EXPECT_EQ(handed, QStringList {"1.5"});
    EXPECT_EQ(relaunched.available->version, "1.5");
    // Three automatic checks so far and no alert: a found version goes to onFound and is not shown
    // directly.
    EXPECT_TRUE(alerts.shown.isEmpty());

    // The user's own check still offers it; a newer announcement is handed over again.
    alerts.answers << "Позже";
    // A manual check ignores the remembered version and offers 1.5 again, but does not call
    // onFound: the final list below has 1.5 only once.
    check(true, false, &relaunched);
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_TRUE(alerts.shown[0].startsWith("Вышла Quobix 1.5 |"));
    answer(Answer::json(200, R"({"version":"1.6","url":"/f"})"));
    check(false, false, &relaunched);
    EXPECT_EQ(handed, QStringList({"1.5", "1.6"}));
}

TEST_F(CheckTest, StartChecksFiveSecondsInThenEverySixHours)
{
    using namespace std::chrono_literals;
    ManualClock clock;
    // The running version itself, so the checks find nothing newer and only their timing matters.
    answer(Answer::json(200, R"({"version":"1.4","url":"/f"})"));
    Updater::setShared(updater.get());
    // Clears the shared pointer however the test ends, a failed ASSERT included, so that it does
    // not outlive the fixture's updater.
    const auto restore = qScopeGuard([] { Updater::setShared(nullptr); });
    const auto asked = [&] { return service.requests("GET", "/api/mac/version"); };

    updater->start();
    clock.advance(4900ms);
    // Real time, unlike the manual clock: a request sent too early gets the chance to arrive and
    // be counted.
    QTest::qWait(100);
    EXPECT_TRUE(asked().isEmpty());
    clock.advance(100ms);
    ASSERT_TRUE(waitForEvents([&] { return asked().size() == 1; }));
    EXPECT_TRUE(asked()[0].query.contains("launch=1"));

    // The interval runs from start(), not from the first check: 5 s plus 5 h 59 min 54 s makes 5 h
    // 59 min 59 s, one second short of the second check.
    clock.advance(6h - 5s - 1s);
    QTest::qWait(100);
    EXPECT_EQ(asked().size(), 1);
    clock.advance(1s);
    ASSERT_TRUE(waitForEvents([&] { return asked().size() == 2; }));
    clock.advance(6h);
    ASSERT_TRUE(waitForEvents([&] { return asked().size() == 3; }));
    EXPECT_FALSE(asked()[2].query.contains("launch"));
}

TEST_F(CheckTest, ReportRepeatsTheVersionRequestAndEncodesTheCode)
{
    updater->report("verify:sign:1");
    ASSERT_TRUE(service.waitForRequests(1));
    const QByteArray query = service.requests()[0].query;
    EXPECT_EQ(service.requests()[0].path, "/api/mac/version");
    // The values are compared in their raw order and encoding. The system version between the two
    // checked parts depends on the machine, so it is left open.
    EXPECT_TRUE(query.startsWith(QByteArray("i=" + prefs.string(PrefKey::statsInstall).toLatin1() + "&v=1.4&os=")));
    EXPECT_TRUE(query.endsWith("&a=x86_64&err=verify%3Asign%3A1")) << query.toStdString();
}

// The offer of the download says so when the build has no key to check releases with.
TEST_F(CheckTest, AnInstallThatCannotBeReplacedGetsTheDownload)
{
    const QByteArray bytes = releaseBytes("1.5");
    serveSigned("1.5", bytes);
    const QString unchecked = "\n\nЭта сборка Quobix не может сама проверить подлинность обновлений.";
    // Each row takes away one thing that replacing in place depends on; any one of them must be
    // enough to fall back to the download.
    const struct {
        const char* name;
        std::function<void(Updater&)> setUp;
        bool withoutKey = false;
    } rows[] = {
        {"not run from an install", [](Updater& u) { u.installFolder.clear(); }},
        {"no key to check releases with", [](Updater& u) { u.publicKey.clear(); }, true},
        {"install without its identity", [this](Updater&) { QFile::remove(install() + "/identity"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Updater u;
        // Has to come before setUp, which undoes part of this configuration.
        configure(u);
        row.setUp(u);
        EXPECT_FALSE(u.canReplace());
        AlertAnswers alerts;
        alerts.answers << "Скачать";
        UrlCatcher urls;
        u.offer(release("1.5"));
        ASSERT_EQ(alerts.shown.size(), 1);
        EXPECT_TRUE(alerts.shown[0].endsWith((row.withoutKey ? unchecked : QString())
            + "\n\nСкачаем файл и откроем его — перетащите Quobix в «~/.local/share» с заменой. | Скачать,Позже"))
            << alerts.shown[0].toStdString();
        // Needed besides the check above: endsWith() with an empty first part would also accept an
        // alert that wrongly contains the sentence about the missing key.
        EXPECT_EQ(alerts.shown[0].contains(unchecked), row.withoutKey);
        // Waits for both the opened file and the cleared flag, so the download has fully ended
        // before the saved file is read and the updater goes out of scope.
        ASSERT_TRUE(waitForEvents([&] { return !urls.urls.isEmpty() && !u.downloading; }, 10000));
        const QString saved = Folders::downloads() + "/Quobix-1.5-x86_64.tar.xz";
        EXPECT_EQ(urls.urls, QList<QUrl> {QUrl::fromLocalFile(saved)});
        EXPECT_EQ(readFileBytes(saved), bytes);
        // Restores the identity file that the last row deletes, which the final canReplace() also
        // depends on.
        ASSERT_TRUE(makeInstall(install(), "1.4"));
    }
    EXPECT_TRUE(updater->canReplace());
}

} // namespace
