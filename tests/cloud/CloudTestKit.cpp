/*
 * Each call notes its name at once and does the rest from a single-shot timer, so callers need a
 * running event loop. The stored secret and the failure settings are looked at when the timer
 * fires, not when the call is made. A failed write is logged but leaves the stored secret as it
 * was.
 */
#include "CloudTestKit.h"

void FakeSecretStore::read(const QString& service, const QString& key, Callback done)
{
    names << service + "/" + key;
    ++reads;
    // The timer is tied to this object, so nothing fires after the store is destroyed.
    QTimer::singleShot(delayMs, this, [this, done] {
        log << "read";
        if (failReads > 0) {
            --failReads;
            done({Outcome::Failed, {}});
        } else if (stored) {
            done({Outcome::Done, *stored});
        } else {
            done({Outcome::NotFound, {}});
        }
    });
}

void FakeSecretStore::write(const QString& service, const QString& key, const QString& secret, Callback done)
{
    names << service + "/" + key;
    QTimer::singleShot(delayMs, this, [this, secret, done] {
        log << "write " + secret;
        // Runs before the secret is replaced, so the hook still sees the former one.
        if (onWrite)
            onWrite();
        if (failWrites) {
            done({Outcome::Failed, {}});
            return;
        }
        stored = secret;
        done({Outcome::Done, {}});
    });
}

void FakeSecretStore::remove(const QString& service, const QString& key, Callback done)
{
    names << service + "/" + key;
    QTimer::singleShot(delayMs, this, [this, done] {
        log << "remove";
        stored.reset();
        done({Outcome::Done, {}});
    });
}
