// The token store: its in-memory copy, the order of keyring work, keyring failures, and a
// real round trip through the desktop's Secret Service.
#include "CloudTestKit.h"

#include "support/ChildProcess.h"

#include <QDirIterator>
#include <QFile>
#include <QUuid>

namespace {

using namespace std::chrono_literals;

std::optional<QString> tokenOrFail()
{
    const auto read = finish(Keychain::token());
    EXPECT_TRUE(read && read->ok()) << (read ? read->error().message.toStdString() : "no answer");
    return read && read->ok() ? read->value() : std::nullopt;
}

class KeychainTest : public testing::Test {
protected:
    void SetUp() override { Keychain::useStore(&keyring); }
    void TearDown() override { Keychain::useStore(nullptr); }
    FakeSecretStore keyring;
};

TEST_F(KeychainTest, ReadsOnceThenAnswersFromItsCopy)
{
    keyring.delayMs = 50;
    // Two callers at launch share one read of the empty keyring.
    auto first = Keychain::token();
    auto second = Keychain::token();
    const auto a = finish(std::move(first));
    const auto b = finish(std::move(second));
    ASSERT_TRUE(a && a->ok() && b && b->ok());
    EXPECT_FALSE(a->value());
    EXPECT_FALSE(b->value());
    EXPECT_FALSE(tokenOrFail());
    EXPECT_EQ(keyring.reads, 1);
    EXPECT_EQ(keyring.names, QStringList {"ru.quobix.mac/token"});

    // A set is seen at once, before the keyring has done it; the keyring does the work in
    // the order asked.
    keyring.delayMs = 200;
    Keychain::set(QStringLiteral("one"));
    EXPECT_EQ(tokenOrFail(), QStringLiteral("one"));
    Keychain::set(QStringLiteral("two"));
    Keychain::set(std::nullopt);
    EXPECT_FALSE(tokenOrFail()) << "after sign-out the token is gone at once";
    EXPECT_TRUE(keyring.log.size() < 4) << "the keyring was still busy";
    Keychain::set(QStringLiteral("three"));
    ASSERT_TRUE(waitForEvents([&] { return keyring.log.size() == 5; }, 5000));
    EXPECT_EQ(keyring.log, QStringList({"read", "write one", "write two", "remove", "write three"}));
    EXPECT_EQ(keyring.stored, QStringLiteral("three"));
    EXPECT_EQ(keyring.reads, 1);
}

TEST_F(KeychainTest, SetDuringTheFirstReadWins)
{
    keyring.stored = QStringLiteral("old");
    keyring.delayMs = 100;
    auto pending = Keychain::token();
    Keychain::set(QStringLiteral("new"));
    const auto read = finish(std::move(pending));
    ASSERT_TRUE(read && read->ok());
    EXPECT_EQ(read->value(), QStringLiteral("new"));
    EXPECT_EQ(tokenOrFail(), QStringLiteral("new"));
}

TEST_F(KeychainTest, UnreadableKeyringIsAFailureAndIsAskedAgain)
{
    ManualClock clock;
    keyring.stored = QStringLiteral("tok");

    // Locked for the first two reads: the third, two seconds later, gets the token.
    keyring.failReads = 2;
    auto read = finish(Keychain::token(), &clock);
    ASSERT_TRUE(read && read->ok());
    EXPECT_EQ(read->value(), QStringLiteral("tok"));
    EXPECT_EQ(keyring.reads, 3);
    EXPECT_EQ(clock.now(), 2s);

    // Never readable: a failure with a message, never "no token", and nothing is cached.
    Keychain::useStore(&keyring);
    keyring.failReads = 3;
    read = finish(Keychain::token(), &clock);
    ASSERT_TRUE(read);
    ASSERT_FALSE(read->ok());
    EXPECT_FALSE(read->error().message.isEmpty());
    EXPECT_EQ(keyring.reads, 6);
    EXPECT_EQ(tokenOrFail(), QStringLiteral("tok"));
    EXPECT_EQ(keyring.reads, 7);
}

// Writes in one process, reads in the next, through gnome-keyring on the session bus.
TEST(KeychainDesktop, TokenOutlivesTheProcess)
{
    const QString role = childRole();
    if (role.startsWith("write ")) {
        bool stored = false;
        bool done = false;
        Keychain::set(role.mid(6), [&](bool ok) {
            stored = ok;
            done = true;
        });
        ASSERT_TRUE(waitForEvents([&] { return done; }, 10000));
        EXPECT_TRUE(stored);
        return;
    }
    if (role.startsWith("read ")) {
        const auto read = finish(Keychain::token());
        ASSERT_TRUE(read && read->ok()) << (read ? read->error().message.toStdString() : "no answer");
        const QString expected = role.mid(5);
        EXPECT_EQ(read->value(), expected == "none" ? std::nullopt : std::optional<QString>(expected));
        return;
    }
    if (role == "delete") {
        bool done = false;
        Keychain::set(std::nullopt, [&](bool) { done = true; });
        ASSERT_TRUE(waitForEvents([&] { return done; }, 10000));
        return;
    }
    if (role == "unreachable") {
        // No session bus: the keyring cannot be asked, which is not the same as no token.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quobix-bus");
        ManualClock clock;
        const auto read = finish(Keychain::token(), &clock, 1s);
        ASSERT_TRUE(read);
        EXPECT_FALSE(read->ok());
        return;
    }
    ASSERT_TRUE(role.isEmpty()) << role.toStdString();

    const QString token = "tok+/=" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString self = QStringLiteral("KeychainDesktop.TokenOutlivesTheProcess");
    auto run = [&](const QString& childRole) {
        const ChildResult child = runChildTest(self, childRole);
        EXPECT_TRUE(child.finished && child.exitCode == 0) << childRole.toStdString() << "\n"
                                                           << child.out.toStdString() << child.err.toStdString();
    };
    run("write " + token);
    run("read " + token);
    // Nothing of it went into a plain file of ours (the keyring's plain-file fallback is off).
    QDirIterator files(qEnvironmentVariable("HOME"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.fileName().contains("keyrings") || !file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
            continue;
        EXPECT_FALSE(file.readAll().contains(token.toUtf8())) << file.fileName().toStdString();
    }
    run("delete");
    run("read none");
    run("unreachable");
}

} // namespace
