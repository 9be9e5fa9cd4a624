#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// The request and answer conventions shared by every call to the web service.
namespace ServiceRequest {

using namespace std::chrono_literals;

// `path` (and `query`, already encoded) on the host of `base`: the path of `base` is
// replaced, as for an absolute-path reference.
QUrl api(const QUrl& base, const QString& path, const QString& query = {});

// A request with the common settings: the given time-out (60 s unless said otherwise) and
// the default cache policy.
QNetworkRequest make(const QUrl& url, std::chrono::milliseconds timeout = 60s);

// Adds "Authorization: Bearer <token>" when there is a token. A request that carries it never
// follows a redirect to another origin.
void authorize(QNetworkRequest& request, const std::optional<QString>& token);

// Whether a recording may be sent to this address: https, or plain http to this computer.
bool isTransferAddress(const QUrl& url);

struct Answer {
    std::optional<int> status; // none: no HTTP answer at all (refused, time-out, TLS)
    QJsonObject json;          // the body when it is a JSON object, else empty
    std::optional<QByteArray> etag;
};

// The answer of a finished reply.
Answer read(QNetworkReply& reply);

enum class Verb { get, post, put };

// Sends the request and waits for its answer, on the main thread.
QCoro::Task<Answer> send(QNetworkAccessManager& network, Verb verb, QNetworkRequest request, QByteArray body = {});

} // namespace ServiceRequest
