#pragma once

// What the tests of the service client share: a keyring that lives in memory and counts what
// it is asked, a way to wait for a client task, and a fixture that points the client at a
// local stand-in of the web service.
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "cloud/Cloud.h"
#include "cloud/Keychain.h"
#include "platform/SecretStore.h"
#include "support/EventWait.h"
#include "support/ManualClock.h"
#include "support/QtPrinters.h"
#include "support/ServiceStandIn.h"

#include <QObject>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

// A keyring in memory. Answers come from the event loop after `delayMs`; `log` lists the
// calls in the order the keyring carried them out ("read", "write <secret>", "remove").
class FakeSecretStore final : public QObject, public SecretStore {
public:
    void read(const QString& service, const QString& key, Callback done) override;
    void write(const QString& service, const QString& key, const QString& secret, Callback done) override;
    void remove(const QString& service, const QString& key, Callback done) override;

    std::optional<QString> stored;
    int reads = 0;
    int failReads = 0; // so many reads from now on fail
    bool failWrites = false;
    int delayMs = 0;
    QStringList log;
    QStringList names;             // "<service>/<key>" of every call
    std::function<void()> onWrite; // runs when a write is carried out
};

// Waits for a task of the client, advancing `clock` by `step` whenever it holds a wait.
template <class T>
std::optional<T> finish(QCoro::Task<T>&& task, ManualClock* clock = nullptr,
    std::chrono::milliseconds step = std::chrono::milliseconds(100), int timeoutMs = 20000)
{
    auto result = std::make_shared<std::optional<T>>();
    task.then([result](T value) { *result = std::move(value); });
    waitForEvents([&] { return result->has_value(); }, timeoutMs,
        [&] {
            if (clock && clock->pending() > 0)
                clock->advance(step);
        });
    return *result;
}

// The client under test, pointed at a fresh stand-in, with the in-memory keyring and no
// signed-in address.
class CloudTest : public testing::Test {
protected:
    void SetUp() override
    {
        Keychain::useStore(&keyring);
        Cloud::setShared(&cloud);
        prefs.remove(PrefKey::email);
        prefs.set(PrefKey::server, service.base());
    }
    void TearDown() override
    {
        cloud.cancelWait();
        Cloud::setShared(nullptr);
        Keychain::useStore(nullptr);
        prefs.remove(PrefKey::email);
        prefs.remove(PrefKey::server);
    }

    void signInAs(const QString& address, const std::optional<QString>& token)
    {
        prefs.set(PrefKey::email, address);
        keyring.stored = token;
    }

    PrefStore& prefs = PrefStore::shared();
    ServiceStandIn service;
    FakeSecretStore keyring;
    Cloud cloud;
};

// Reading a result of the service client in a check: the text it shows (empty for a success),
// whether it failed with a given service error, whether the failure came from the service.
template <class T>
QString messageOf(const CloudResult<T>& result)
{
    return result.ok() ? QString() : result.error().message();
}
template <class T>
bool failedWith(const CloudResult<T>& result, CloudError::Kind kind)
{
    return !result.ok() && result.error().is(kind);
}
template <class T>
bool isServiceError(const CloudResult<T>& result)
{
    return !result.ok() && result.error().cloudError().has_value();
}
