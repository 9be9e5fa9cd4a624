// Installing a release in place: every way it can fail, and the staging that succeeds.
#include "UpdateTestKit.h"

#include "platform/ToolProcess.h"
#include "support/ToastText.h"

#include <QFileInfo>
#include <QTest>
#include <QUrlQuery>

namespace {

using Kind = ArchiveEntry::Kind;
using Answer = ServiceStandIn::Answer;

const QString kManualTail = "\n\nСкачаем файл и откроем его — перетащите Quobix в «~/.local/share» с заменой.";
const QString kDeletedTail = "\n\nСкачанный файл не прошёл проверку и удалён.";
const QString kUnfetchedTail = "\n\nБез проверки подписи Quobix файл не сохраняет — попробуйте позже.";

class InstallTest : public UpdateTest {};

// A download that fails the check, or whose archive does not unpack or holds no program, is
// deleted and goes no further: the manual download's own check would fail the same way. Any
// other failure (a signature the server would not give among them: only 404 and 410 mean
// unsigned) is followed by the download for installing by hand, which hands over only what
// passes the same checks.
TEST_F(InstallTest, FailuresAreExplainedReportedAndOnlyTrustedOnesFollowedByTheManualDownload)
{
    const QByteArray good = releaseBytes("1.5");
    const SigningKey stranger = newSigningKey();
    QByteArray tampered = good;
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x40);
    const QByteArray truncated = good.left(good.size() / 2);
    auto withTop = [](QList<ArchiveEntry> entries, const ArchiveEntry& extra) {
        entries.append(extra);
        return entries;
    };
    const QByteArray dotDot = archiveOf(
        withTop(releaseEntries("quobix-app", "ru.quobix.mac", "1.5"), {"quobix-app/../../x", Kind::file, "outside"}));
    const QByteArray absoluteLink = archiveOf(withTop(releaseEntries("quobix-app", "ru.quobix.mac", "1.5"),
        {"quobix-app/etc", Kind::link, {}, 0777, Folders::applicationSupport()}));
    const QByteArray noFolder = archiveOf({{"readme.txt", Kind::file, "nothing here"}});
    const QByteArray otherId = releaseBytes("1.5", "org.example.other");
    const QByteArray otherVersion = releaseBytes("1.6");

    // The manual download after the alert: the archive saved and opened; refused, the archive or
    // its signature not fetched; or none at all.
    enum class Manual { saved, unfetched, none };
    const struct {
        const char* name;
        Answer archive;
        QList<Answer> signature; // used in turn; empty: 404
        const char* code;
        const char* sentence;
        Manual manual;
        bool lockParent = false;
    } rows[] = {
        {"404", Answer::json(404, {}), {}, "http:404", "Файл не скачался — возможно, пропал интернет.",
            Manual::unfetched},
        {"interrupted download", Answer::cut(good, int(good.size() / 2)), {{200, {}, sign(good, key.privatePem)}},
            "net:2", "Файл не скачался — возможно, пропал интернет.", Manual::unfetched},
        {"tampered", {200, {}, tampered}, {{200, {}, sign(good, key.privatePem)}}, "verify:sign:2",
            "Скачанная программа не прошла проверку.", Manual::none},
        {"unsigned", {200, {}, good}, {}, "verify:sign:1", "Скачанная программа не прошла проверку.", Manual::none},
        {"malformed signature", {200, {}, good}, {{200, {}, "not a signature"}}, "verify:sign:1",
            "Скачанная программа не прошла проверку.", Manual::none},
        {"signed by another key", {200, {}, good}, {{200, {}, sign(good, stranger.privatePem)}}, "verify:sign:2",
            "Скачанная программа не прошла проверку.", Manual::none},
        {"truncated and signed so", {200, {}, truncated}, {{200, {}, sign(truncated, key.privatePem)}}, "attach:1",
            "Скачанный архив не открылся.", Manual::none},
        {"truncated after signing", {200, {}, truncated}, {{200, {}, sign(good, key.privatePem)}}, "verify:sign:2",
            "Скачанная программа не прошла проверку.", Manual::none},
        {"../x", {200, {}, dotDot}, {{200, {}, sign(dotDot, key.privatePem)}}, "attach:2",
            "Скачанный архив не открылся.", Manual::none},
        {"absolute link", {200, {}, absoluteLink}, {{200, {}, sign(absoluteLink, key.privatePem)}}, "attach:2",
            "Скачанный архив не открылся.", Manual::none},
        {"no folder", {200, {}, noFolder}, {{200, {}, sign(noFolder, key.privatePem)}}, "no_app",
            "В скачанном архиве не нашлось программы.", Manual::none},
        {"wrong id", {200, {}, otherId}, {{200, {}, sign(otherId, key.privatePem)}}, "verify:id",
            "Скачанная программа не прошла проверку.", Manual::none},
        {"wrong version", {200, {}, otherVersion}, {{200, {}, sign(otherVersion, key.privatePem)}},
            "verify:version:1.6", "Скачанная программа не прошла проверку.", Manual::none},
        {"copy failing", {200, {}, good}, {{200, {}, sign(good, key.privatePem)}}, "copy:1",
            "Нет права записать программу в её папку.", Manual::saved, true},
        {"signature answered 500", {200, {}, good}, {Answer::json(500, {})}, "http:500",
            "Файл не скачался — возможно, пропал интернет.", Manual::unfetched},
        {"signature answered 403", {200, {}, good}, {Answer::json(403, {})}, "http:403",
            "Файл не скачался — возможно, пропал интернет.", Manual::unfetched},
        {"signature request reset", {200, {}, good}, {Answer::dropped()}, "net:2",
            "Файл не скачался — возможно, пропал интернет.", Manual::unfetched},
        {"signature gone for good", {200, {}, good}, {Answer::json(410, {})}, "verify:sign:1",
            "Скачанная программа не прошла проверку.", Manual::none},
        {"signature answered 500, then given", {200, {}, good},
            {Answer::json(500, {}), {200, {}, sign(good, key.privatePem)}}, "http:500",
            "Файл не скачался — возможно, пропал интернет.", Manual::saved},
    };

    const QString data = Folders::applicationSupport();
    const QString saved = Folders::downloads() + "/Quobix-1.5-x86_64.tar.xz";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(saved);
        const QStringList before = treeOf(data);
        service.script("GET", archiveRoute("1.5"), {row.archive});
        service.script("GET", archiveRoute("1.5") + ".sig",
            row.signature.isEmpty() ? QList<Answer> {Answer::json(404, {})} : row.signature);
        if (row.lockParent)
            ASSERT_TRUE(ToolProcess::run("chattr", {"+i", data}, 5000).succeeded()) << "chattr +i must work here";
        const qsizetype reportsBefore = service.requests("GET", "/api/mac/version").size();
        const qsizetype fetchesBefore = service.requests("GET", archiveRoute("1.5")).size();

        AlertAnswers alerts;
        UrlCatcher urls;
        updater->install(release("1.5"), true);
        EXPECT_TRUE(updater->downloading);
        // Done once the alert has been shown and the manual download that may follow it has ended
        // (with an alert of its own when it refused to hand the archive over).
        const bool refused = row.manual == Manual::unfetched;
        ASSERT_TRUE(waitForEvents(
            [&] {
                return alerts.shown.size() == (refused ? 2 : 1) && (row.manual != Manual::saved || !urls.urls.isEmpty())
                    && !updater->downloading;
            },
            20000))
            << alerts.shown.join("\n").toStdString() <<
            [&] {
                QByteArray all;
                for (const auto& r : service.requests())
                    all += r.path + " ";
                return all.toStdString();
            }()
            << " answered " << service.answered() << " dl " << updater->downloading;
        if (row.lockParent)
            ToolProcess::run("chattr", {"-i", data}, 5000);

        const QString code = QString::fromLatin1(row.code);
        const QString why = QString::fromUtf8(row.sentence) + " (код: " + code + ")";
        QStringList wanted {
            "Не получилось обновить | " + why + (row.manual == Manual::none ? kDeletedTail : kManualTail) + " | OK"};
        if (refused)
            wanted << "Не получилось скачать | " + why + kUnfetchedTail + " | OK";
        EXPECT_EQ(alerts.shown, wanted);
        // Reported with the code, every character but letters and digits encoded.
        ASSERT_TRUE(waitForEvents([&] { return service.requests("GET", "/api/mac/version").size() > reportsBefore; }));
        const QUrlQuery report(QString::fromLatin1(service.requests("GET", "/api/mac/version").last().query));
        EXPECT_EQ(report.queryItemValue("err", QUrl::FullyDecoded), code);

        // The manual download: the archive kept in Downloads and opened once it passed the
        // check; when it cannot be fetched or fails the check, nothing is kept or opened and its
        // address is not handed on. A download that failed the installation's check is not
        // even fetched again.
        if (row.manual == Manual::saved) {
            EXPECT_EQ(urls.urls, QList<QUrl> {QUrl::fromLocalFile(saved)});
            EXPECT_EQ(readFileBytes(saved), row.archive.body);
        } else if (refused) {
            EXPECT_EQ(urls.urls, QList<QUrl>());
            EXPECT_EQ(treeOf(Folders::downloads()), QStringList());
            EXPECT_EQ(service.requests("GET", archiveRoute("1.5")).size(), fetchesBefore + 2);
        } else {
            EXPECT_EQ(urls.urls, QList<QUrl>());
            EXPECT_EQ(treeOf(Folders::downloads()), QStringList());
            EXPECT_EQ(service.requests("GET", archiveRoute("1.5")).size(), fetchesBefore + 1);
        }

        // Nothing left behind: no staged copy, no work folder, no download; the install as it was.
        EXPECT_EQ(treeOf(data), before);
        EXPECT_EQ(treeOf(Folders::temporary()), QStringList());
        EXPECT_EQ(identityVersion(install()), "1.4");
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(data).absolutePath() + "/x"));
        EXPECT_FALSE(updater->pending);
        EXPECT_EQ(quits, 0);
    }
}

TEST_F(InstallTest, RestartStagesStartsTheSwapAndQuitsThenTheNewVersionRuns)
{
    serveSigned("1.5", releaseBytes("1.5"));
    AlertAnswers alerts;
    updater->install(release("1.5"), true);
    EXPECT_EQ(shownToastText(), "Скачиваю Quobix 1.5…");
    ASSERT_TRUE(waitForEvents([&] { return quits == 1; }, 20000)) << alerts.shown.join("\n").toStdString();
    EXPECT_EQ(updater->pending, "1.5");
    EXPECT_FALSE(updater->downloading);
    EXPECT_TRUE(alerts.shown.isEmpty());
    // Staged beside the install; the install itself untouched while the application runs.
    EXPECT_EQ(identityVersion(Staging::stagedPath(install())), "1.5");
    EXPECT_EQ(identityVersion(install()), "1.4");
    EXPECT_EQ(treeOf(Folders::temporary()), QStringList());
    // The swap waits for the application to end.
    QTest::qWait(700);
    EXPECT_EQ(identityVersion(install()), "1.4");
    EXPECT_FALSE(QFileInfo::exists(marker()));

    app.end();
    ASSERT_TRUE(waitForEvents([&] { return readFileBytes(marker()) == "1.5\n"; }, 10000));
    EXPECT_EQ(identityVersion(install()), "1.5");
    EXPECT_FALSE(QFileInfo::exists(Staging::stagedPath(install())));
    EXPECT_FALSE(QFileInfo::exists(Staging::oldPath(install())));
}

TEST_F(InstallTest, AtNextLaunchOneWaitingSwapEvenAfterTwoStagingsAndRestartNowRelaunches)
{
    AlertAnswers alerts;
    serveSigned("1.5", releaseBytes("1.5"));
    updater->install(release("1.5"), false);
    ASSERT_TRUE(waitForEvents([&] { return updater->pending == "1.5"; }, 20000));
    EXPECT_EQ(shownToastText(), "Quobix 1.5 встанет при следующем запуске");
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(waitingScripts(install()), 1);

    serveSigned("1.6", releaseBytes("1.6"));
    updater->install(release("1.6"), false);
    ASSERT_TRUE(waitForEvents([&] { return updater->pending == "1.6"; }, 20000));
    EXPECT_EQ(identityVersion(Staging::stagedPath(install())), "1.6");
    // The script stopped for the new staging may take a moment to go.
    EXPECT_TRUE(waitForEvents([&] { return waitingScripts(install()) == 1; }, 5000)) << waitingScripts(install());

    // The staged offer: "Перезапустить сейчас" quits, and the new version starts after the swap.
    alerts.answers << "Перезапустить сейчас";
    updater->offer(release("1.6"));
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0],
        "Вышла Quobix 1.6 | У вас 1.4.\n\nНовая версия уже скачана и встанет, когда вы закроете Quobix. | "
        "Перезапустить сейчас,Позже");
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(waitForEvents([&] { return waitingScripts(install()) == 1; }, 5000)) << waitingScripts(install());

    app.end();
    ASSERT_TRUE(waitForEvents([&] { return readFileBytes(marker()) == "1.6\n"; }, 10000))
        << readFileBytes(marker()).toStdString() << treeOf(QFileInfo(install()).absolutePath()).join(" ").toStdString();
    EXPECT_EQ(identityVersion(install()), "1.6");
    // Only one script swapped and started it.
    QTest::qWait(1000);
    EXPECT_EQ(readFileBytes(marker()), "1.6\n");
    EXPECT_FALSE(QFileInfo::exists(Staging::oldPath(install())));
    EXPECT_FALSE(QFileInfo::exists(Staging::stagedPath(install())));
}

TEST_F(InstallTest, RecordingBlocksOnlyTheRestartAndARunningDownloadIgnoresMoreClicks)
{
    AlertAnswers alerts;
    bool recording = true;
    updater->isBusy = [&] { return recording; };
    updater->install(release("1.5"), true);
    EXPECT_EQ(alerts.shown,
        QStringList {"Сначала закончите запись | Обновим, как только запись остановится: выберите «Обновить Quobix» в "
                     "меню. | OK"});
    EXPECT_FALSE(updater->downloading);
    EXPECT_TRUE(service.requests().isEmpty());

    // Not blocked without restart; a second click meanwhile does nothing.
    service.script("GET", archiveRoute("1.5"), {Answer {200, {}, releaseBytes("1.5")}.after(300)});
    service.script("GET", archiveRoute("1.5") + ".sig", {Answer {200, {}, sign(releaseBytes("1.5"), key.privatePem)}});
    updater->install(release("1.5"), false);
    EXPECT_TRUE(updater->downloading);
    updater->install(release("1.5"), false);
    updater->download(release("1.5"));
    ASSERT_TRUE(waitForEvents([&] { return updater->pending == "1.5"; }, 20000));
    EXPECT_EQ(service.requests("GET", archiveRoute("1.5")).size(), 1);
    EXPECT_EQ(alerts.shown.size(), 1);
}

} // namespace
