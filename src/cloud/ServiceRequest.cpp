#include "cloud/ServiceRequest.h"

#include "cloud/ServiceAddress.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoronetworkreply.h>

#include <memory>

namespace ServiceRequest {

QUrl api(const QUrl& base, const QString& path, const QString& query)
{
    QUrl url;
    url.setScheme(base.scheme());
    url.setHost(base.host());
    url.setPort(base.port());
    url.setPath(path, QUrl::StrictMode);
    if (!query.isEmpty())
        url.setQuery(query, QUrl::StrictMode);
    return url;
}

QNetworkRequest make(const QUrl& url, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    return request;
}

void authorize(QNetworkRequest& request, const std::optional<QString>& token)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
}

bool isTransferAddress(const QUrl& url)
{
    return url.isValid() && !url.isRelative() && ServiceAddress::validate(url.toString()).ok();
}

Answer read(QNetworkReply& reply)
{
    Answer answer;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return answer;
    answer.status = status.toInt();
    const QJsonDocument document = QJsonDocument::fromJson(reply.readAll());
    if (document.isObject())
        answer.json = document.object();
    if (reply.hasRawHeader("ETag"))
        answer.etag = reply.rawHeader("ETag");
    return answer;
}

QCoro::Task<Answer> send(QNetworkAccessManager& network, Verb verb, QNetworkRequest request, QByteArray body)
{
    QNetworkReply* reply = nullptr;
    switch (verb) {
    case Verb::get:
        reply = network.get(request);
        break;
    case Verb::post:
        reply = network.post(request, body);
        break;
    case Verb::put:
        reply = network.put(request, body);
        break;
    }
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    co_await reply;
    co_return read(*reply);
}

} // namespace ServiceRequest
