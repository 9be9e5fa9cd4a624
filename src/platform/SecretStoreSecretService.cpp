// The keyring through QtKeychain, which speaks the freedesktop Secret Service (libsecret) or
// KWallet. Its plain-file fallback stays off: without a keyring nothing is stored.
#include "platform/SecretStore.h"

#include <qt6keychain/keychain.h>

namespace {

SecretStore::Outcome outcomeOf(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return SecretStore::Outcome::Done;
    case QKeychain::EntryNotFound:
        return SecretStore::Outcome::NotFound;
    default:
        return SecretStore::Outcome::Failed;
    }
}

void run(QKeychain::Job* job, const QString& key, std::function<void(QKeychain::Job&)> finished)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, job,
        [finished = std::move(finished)](QKeychain::Job* done) { finished(*done); });
    job->start();
}

class SecretStoreSecretService final : public SecretStore {
public:
    void read(const QString& service, const QString& key, Callback done) override
    {
        auto* job = new QKeychain::ReadPasswordJob(service);
        run(job, key, [job, done = std::move(done)](QKeychain::Job& finished) {
            Answer answer {outcomeOf(finished), {}};
            if (answer.outcome == Outcome::Done)
                answer.secret = job->textData();
            done(answer);
        });
    }

    void write(const QString& service, const QString& key, const QString& secret, Callback done) override
    {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setTextData(secret);
        run(job, key, [done = std::move(done)](QKeychain::Job& finished) {
            const Outcome outcome = outcomeOf(finished);
            done({outcome == Outcome::Done ? Outcome::Done : Outcome::Failed, {}});
        });
    }

    void remove(const QString& service, const QString& key, Callback done) override
    {
        auto* job = new QKeychain::DeletePasswordJob(service);
        run(job, key, [done = std::move(done)](QKeychain::Job& finished) {
            const Outcome outcome = outcomeOf(finished);
            done({outcome == Outcome::Failed ? Outcome::Failed : Outcome::Done, {}});
        });
    }
};

} // namespace

SecretStore& SecretStore::system()
{
    static SecretStoreSecretService store;
    return store;
}
