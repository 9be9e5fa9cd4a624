#pragma once

#include <QString>

#include <functional>

// The user's keyring: secrets stored under a service name and a key, kept by the desktop's
// Secret Service (gnome-keyring, KWallet) and never in a plain file. Main thread only; every
// call returns at once and calls back later on the main thread, never before it returns.
class SecretStore {
public:
    enum class Outcome {
        Done,
        NotFound, // no secret under this service and key
        Failed,   // the keyring could not be asked (locked, refused, not running)
    };
    struct Answer {
        Outcome outcome = Outcome::Failed;
        QString secret; // the secret that was read
    };
    using Callback = std::function<void(const Answer&)>;

    virtual ~SecretStore() = default;

    virtual void read(const QString& service, const QString& key, Callback done) = 0;
    // Stores `secret` as UTF-8 text, replacing what was stored under the key.
    virtual void write(const QString& service, const QString& key, const QString& secret, Callback done) = 0;
    // Deletes the secret; a key with nothing stored counts as Done.
    virtual void remove(const QString& service, const QString& key, Callback done) = 0;

    // The desktop's Secret Service.
    static SecretStore& system();
};
