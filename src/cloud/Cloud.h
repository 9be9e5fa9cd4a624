#pragma once

#include "cloud/CloudResult.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <functional>
#include <optional>

class PrefStore;
class SignInWait;

// The client of the maker's web service: sign-in by an e-mailed link, sign-out, and uploads
// of shots and recordings for a share link. One per process. The account is signed in while
// the preference "email" is present, waiting while a sign-in wait runs, signed out otherwise.
// Main thread only; nothing of the user's is logged.
class Cloud : public QObject {
    Q_OBJECT
public:
    // Tests make their own and put it in place of the shared one.
    Cloud();
    ~Cloud() override;

    static Cloud& shared();
    static void setShared(Cloud* replacement);

    // The service's base address: "server" when set, else the built-in one; a failure when
    // "server" is not a usable address (see ServiceAddress).
    static Result<QUrl> base();

    // Sends the sign-in request for `email` (trimmed and lower-cased) and, once the service
    // has mailed the link, starts the wait in place of any earlier one. Ends when the wait has
    // started, or with the reason the request failed (an earlier wait then runs on). `onDone`
    // runs later on the main thread with the signed-in address, after the token and then
    // "email" were stored, or with the failure (`expired`; a keyring that could not keep
    // the token). It never runs when the wait is cancelled or replaced.
    QCoro::Task<CloudResult<>> signIn(QString email, std::function<void(const CloudResult<QString>&)> onDone);

    // Whether a sign-in wait runs (the "waiting" state).
    bool isWaiting() const;
    // Stops the wait silently; its completion never runs.
    void cancelWait();

    // Stops the wait, forgets the token, removes "email".
    void signOut();

    // Uploads a shot; the share link. A 401 answer signs the user out.
    QCoro::Task<CloudResult<QUrl>> upload(QByteArray png);

    // Uploads a finished MP4 recording in parts of 8 MiB straight to the addresses the
    // service hands out; the share link. `progress` gets the share of parts sent (0 to 1]
    // after each part. The file is read in place, one part at a time, never changed.
    QCoro::Task<CloudResult<QUrl>> uploadVideo(QString file, double durationSec, std::function<void(double)> progress);

    PrefStore& defaults;

private:
    void waitFinished(SignInWait* wait, const QString& address, const CloudResult<QString>& token,
        const std::function<void(const CloudResult<QString>&)>& onDone);

    QNetworkAccessManager m_network;
    QPointer<SignInWait> m_pollTask;
};
