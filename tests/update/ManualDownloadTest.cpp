// The download for installing by hand, after a failed installation and from the offer's
// «Скачать»: with a key, only a release that passes the installation's checks reaches the user.
#include "UpdateTestKit.h"

#include "app/controls/Toast.h"
#include "support/ToastText.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Answer = ServiceStandIn::Answer;

const QString kManualTail = "\n\nСкачаем файл и откроем его — перетащите Quobix в «~/.local/share» с заменой.";
const QString kUnfetchedTail = "\n\nБез проверки подписи Quobix файл не сохраняет — попробуйте позже.";
const QString kDeletedTail = "\n\nСкачанный файл не прошёл проверку и удалён.";
const QString kLost = "Файл не скачался — возможно, пропал интернет.";
const QString kUnchecked = "Скачанная программа не прошла проверку.";

class ManualDownloadTest : public UpdateTest {};

// Each case runs twice: once after an installation that broke off on the network (the first
// archive request is cut short, so the installation leads to the manual download), and once
// from the offer's «Скачать» of an updater that cannot replace its install.
TEST_F(ManualDownloadTest, OnlyACheckedArchiveIsSavedAndOpened)
{
    const QByteArray good = releaseBytes("1.5");
    const QByteArray otherVersion = releaseBytes("1.6");
    const QByteArray otherId = releaseBytes("1.5", "org.example.other");
    const SigningKey stranger = newSigningKey();

    const struct {
        const char* name;
        QByteArray archive;
        Answer signature;
        const char* code; // none: saved in Downloads and opened
        QString sentence;
        QString tail;
        bool withoutKey = false;
    } rows[] = {
        {"signed", good, {200, {}, sign(good, key.privatePem)}, nullptr, {}, {}},
        {"signature request reset", good, Answer::dropped(), "net:2", kLost, kUnfetchedTail},
        // Only 404 and 410 mean unsigned; the server failing on the signature is no forgery.
        {"signature answered 500", good, Answer::json(500, {}), "http:500", kLost, kUnfetchedTail},
        {"signature answered 403", good, Answer::json(403, {}), "http:403", kLost, kUnfetchedTail},
        {"signature gone for good", good, Answer::json(410, {}), "verify:sign:1", kUnchecked, kDeletedTail},
        {"signature missing", good, Answer::json(404, {}), "verify:sign:1", kUnchecked, kDeletedTail},
        {"signature of another key", good, {200, {}, sign(good, stranger.privatePem)}, "verify:sign:2", kUnchecked,
            kDeletedTail},
        {"signature of other bytes", good, {200, {}, sign(otherVersion, key.privatePem)}, "verify:sign:2", kUnchecked,
            kDeletedTail},
        {"another version inside", otherVersion, {200, {}, sign(otherVersion, key.privatePem)}, "verify:version:1.6",
            kUnchecked, kDeletedTail},
        {"another application inside", otherId, {200, {}, sign(otherId, key.privatePem)}, "verify:id", kUnchecked,
            kDeletedTail},
        // A build without a key checks nothing, as its offer says, and hands over what it got.
        {"no key, signature missing", good, Answer::json(404, {}), nullptr, {}, {}, true},
    };

    const QString data = Folders::applicationSupport();
    const QString saved = Folders::downloads() + "/Quobix-1.5-x86_64.tar.xz";
    for (const auto& row : rows) {
        for (const bool afterInstall : {true, false}) {
            if (afterInstall && row.withoutKey)
                continue; // such a build never installs
            SCOPED_TRACE(std::string(row.name) + (afterInstall ? ", after the installation" : ", «Скачать»"));
            QDir(Folders::downloads()).removeRecursively();
            const QStringList before = treeOf(data);
            QList<Answer> archive {{200, {}, row.archive}};
            if (afterInstall)
                archive.prepend(Answer::cut(row.archive, int(row.archive.size() / 2)));
            service.script("GET", archiveRoute("1.5"), archive);
            service.script("GET", archiveRoute("1.5") + ".sig", {row.signature});
            const qsizetype fetchesBefore = service.requests("GET", archiveRoute("1.5")).size();

            Updater u;
            configure(u);
            if (row.withoutKey)
                u.publicKey.clear();
            else if (!afterInstall)
                u.installFolder.clear();
            ASSERT_EQ(u.canReplace(), afterInstall);

            AlertAnswers alerts;
            alerts.answers << "Скачать";
            UrlCatcher urls;
            if (afterInstall)
                u.install(release("1.5"), false);
            else
                u.offer(release("1.5"));
            const qsizetype alertsWanted = row.code ? 2 : 1;
            ASSERT_TRUE(waitForEvents(
                [&] {
                    return alerts.shown.size() == alertsWanted && (row.code || !urls.urls.isEmpty()) && !u.downloading;
                },
                20000))
                << alerts.shown.join("\n").toStdString();
            // Anything that might still arrive would show here.
            QTest::qWait(200);

            // The installation's own alert, or the offer; then the refusal and why.
            ASSERT_FALSE(alerts.shown.isEmpty());
            if (afterInstall)
                EXPECT_EQ(
                    alerts.shown[0], "Не получилось обновить | " + kLost + " (код: net:2)" + kManualTail + " | OK");
            else
                EXPECT_TRUE(alerts.shown[0].startsWith("Вышла Quobix 1.5 | ")) << alerts.shown[0].toStdString();
            QStringList refusal;
            if (row.code)
                refusal << "Не получилось скачать | " + row.sentence + " (код: " + QString::fromLatin1(row.code) + ")"
                        + row.tail + " | OK";
            EXPECT_EQ(alerts.shown.mid(1), refusal);
            // Fetched once by the manual download, after the installation's attempt.
            EXPECT_EQ(service.requests("GET", archiveRoute("1.5")).size(), fetchesBefore + (afterInstall ? 2 : 1));

            if (row.code) {
                // Nothing kept, nothing opened, no address handed to the browser.
                EXPECT_EQ(urls.urls, QList<QUrl>());
                EXPECT_EQ(treeOf(Folders::downloads()), QStringList());
            } else {
                EXPECT_EQ(urls.urls, QList<QUrl> {QUrl::fromLocalFile(saved)});
                EXPECT_EQ(readFileBytes(saved), row.archive);
                EXPECT_EQ(treeOf(Folders::downloads()), QStringList {"Quobix-1.5-x86_64.tar.xz"});
            }
            // Checked in the private temporary folder and nowhere else, and nothing left there.
            EXPECT_EQ(treeOf(Folders::temporary()), QStringList());
            EXPECT_EQ(treeOf(data), before);
            EXPECT_EQ(identityVersion(install()), "1.4");
            EXPECT_FALSE(u.pending);
        }
    }
}

// A build without a key still sends the user to the address when the archive cannot be fetched;
// a build with one says why it cannot hand anything over, and opens nothing.
TEST_F(ManualDownloadTest, AnArchiveThatCannotBeFetchedGoesToTheBrowserOnlyWithoutAKey)
{
    service.script("GET", archiveRoute("1.5"), {Answer::json(404, {})});
    for (const bool withKey : {true, false}) {
        SCOPED_TRACE(withKey ? "with a key" : "without a key");
        Updater u;
        configure(u);
        if (!withKey)
            u.publicKey.clear();
        AlertAnswers alerts;
        UrlCatcher urls;
        u.download(release("1.5"));
        ASSERT_TRUE(waitForEvents(
            [&] { return (withKey ? !alerts.shown.isEmpty() : !urls.urls.isEmpty()) && !u.downloading; }, 20000));
        QTest::qWait(200);
        if (withKey) {
            EXPECT_EQ(alerts.shown,
                QStringList {"Не получилось скачать | " + kLost + " (код: http:404)" + kUnfetchedTail + " | OK"});
            EXPECT_EQ(urls.urls, QList<QUrl>());
        } else {
            EXPECT_EQ(alerts.shown, QStringList());
            EXPECT_EQ(urls.urls, QList<QUrl> {release("1.5").download});
        }
        EXPECT_EQ(treeOf(Folders::downloads()), QStringList());
        EXPECT_EQ(treeOf(Folders::temporary()), QStringList());
    }
}

// Where nothing opens the saved archive (no program for it, no file manager), the notice says
// where it was saved; where nothing takes the address a build without a key hands on, the
// notice gives the address.
TEST_F(ManualDownloadTest, WhatNothingOpensIsToldWithItsPlace)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString opener = bin.filePath("xdg-open");
    ASSERT_TRUE(writeFile(opener, "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n"));
    ASSERT_TRUE(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

    const QByteArray good = releaseBytes("1.5");
    const QString saved = Folders::downloads() + "/Quobix-1.5-x86_64.tar.xz";
    const struct {
        const char* name;
        bool withKey;
        bool served;
        QString notice;
    } rows[] = {
        {"checked and saved", true, true, "Файл не открылся: нет программы для него. Его путь: " + saved},
        {"saved without a key", false, true, "Файл не открылся: нет программы для него. Его путь: " + saved},
        {"not fetched without a key", false, false,
            "Страница не открылась: нет браузера. Её адрес: " + release("1.5").download.toString(QUrl::FullyEncoded)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(Folders::downloads()).removeRecursively();
        if (row.served)
            serveSigned("1.5", good);
        else
            service.script("GET", archiveRoute("1.5"), {Answer::json(404, {})});
        Updater u;
        configure(u);
        if (!row.withKey)
            u.publicKey.clear();
        AlertAnswers alerts;
        Toast::dismiss(Toast::current());
        u.download(release("1.5"));
        EXPECT_TRUE(waitForEvents([&] { return shownToastText() == row.notice; }, 20000))
            << shownToastText().toStdString();
        EXPECT_EQ(alerts.shown, QStringList());
        EXPECT_FALSE(u.downloading);
        if (row.served)
            EXPECT_EQ(readFileBytes(saved), good);
    }
}

} // namespace
