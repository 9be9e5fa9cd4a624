#include "cloud/SignInWait.h"

#include "cloud/ServiceRequest.h"
#include "platform/SleepAwareDelay.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 2s;
constexpr auto kWaitLimit = 900s;

} // namespace

SignInWait::SignInWait(QNetworkAccessManager& network, QUrl poll, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_poll(std::move(poll))
{
}

SignInWait::~SignInWait()
{
    dropReply();
}

void SignInWait::cancel()
{
    m_cancelled = true;
    dropReply();
    deleteLater();
}

void SignInWait::dropReply()
{
    // A poll still under way is abandoned; its answer must reach nobody.
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void SignInWait::start()
{
    // The limit counts from the start of the wait; it is looked at after each answer, so a
    // poll that went out before it still counts.
    SleepAwareDelay::after(kWaitLimit, this, [this] { m_deadlinePassed = true; });
    sleep();
}

void SignInWait::sleep()
{
    if (m_cancelled)
        return;
    if (m_deadlinePassed) {
        finish(CloudError::expired());
        return;
    }
    SleepAwareDelay::after(kPollInterval, this, [this] { poll(); });
}

void SignInWait::poll()
{
    if (m_cancelled)
        return;
    m_reply = m_network.get(ServiceRequest::make(m_poll));
    connect(m_reply, &QNetworkReply::finished, this, &SignInWait::answered);
}

void SignInWait::answered()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply || m_cancelled)
        return;
    reply->deleteLater();
    const ServiceRequest::Answer answer = ServiceRequest::read(*reply);
    if (answer.status == 200) {
        const QJsonValue token = answer.json.value(QLatin1String("token"));
        // Exactly "ok": anything else (a pending status, other letter case, no token) waits on.
        if (answer.json.value(QLatin1String("status")).toString() == QLatin1String("ok") && token.isString()) {
            finish(token.toString());
            return;
        }
    } else if (answer.status == 404 || answer.status == 410) {
        finish(CloudError::expired());
        return;
    }
    // Other statuses and transport failures: the service may be back by the next poll.
    sleep();
}

void SignInWait::finish(const CloudResult<QString>& result)
{
    if (m_done || m_cancelled)
        return;
    m_done = true;
    if (finished)
        finished(result);
}
