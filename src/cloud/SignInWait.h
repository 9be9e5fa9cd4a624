#pragma once

#include "cloud/CloudResult.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// The wait for the e-mailed link: every 2 seconds, for at most 900 seconds, asks the service
// whether the link has been opened, one request at a time. The sleeps run on SleepAwareDelay
// (so tests can drive them with a manual clock). Deleting the wait cancels it at any point:
// a sleep never ends, a request under way is dropped and its answer never looked at, and
// `finished` never comes. Main thread only.
class SignInWait final : public QObject {
    Q_OBJECT
public:
    // `poll`: the full poll address of this request id.
    SignInWait(QNetworkAccessManager& network, QUrl poll, QObject* parent = nullptr);
    ~SignInWait() override;

    void start();
    // Stops the wait for good and deletes it later; safe from inside its own callbacks.
    void cancel();

    // Set while the token that ended the wait is being stored; a cancel then has to forget it.
    bool storing = false;

    // Called once: the token the service handed out, or `expired`.
    std::function<void(const CloudResult<QString>& token)> finished;

private:
    void sleep();
    void poll();
    void answered();
    void finish(const CloudResult<QString>& result);
    void dropReply();

    QNetworkAccessManager& m_network;
    QUrl m_poll;
    QPointer<QNetworkReply> m_reply;
    bool m_deadlinePassed = false;
    bool m_done = false;
    bool m_cancelled = false;
};
