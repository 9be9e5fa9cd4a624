#include "update/FileDownload.h"

#include "cloud/ServiceRequest.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoronetworkreply.h>

#include <cerrno>
#include <memory>

namespace {

using NetworkPtr = std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)>;

// Deleted from the event loop, never from inside the reply's own signal.
NetworkPtr newNetwork()
{
    return NetworkPtr(new QNetworkAccessManager, [](QNetworkAccessManager* network) { network->deleteLater(); });
}

using ReplyPtr = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)>;

ReplyPtr get(QNetworkAccessManager& network, const QUrl& url)
{
    // Only a reply still running is aborted: aborting a finished one announces it finished
    // a second time, to an awaiter that has already moved on.
    return ReplyPtr(network.get(ServiceRequest::make(url)), [](QNetworkReply* reply) {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    });
}

// What a finished reply means: none when it delivered its whole body with status 200.
std::optional<UpdateFailure> outcome(QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200)
        return UpdateFailure::http(status.toInt());
    if (reply.error() != QNetworkReply::NoError)
        return UpdateFailure::network(int(reply.error()));
    if (!status.isValid())
        return UpdateFailure::http(0);
    return std::nullopt;
}

} // namespace

namespace FileDownload {

QCoro::Task<Result<std::monostate, UpdateFailure>> toFile(QUrl url, QString path)
{
    const NetworkPtr owner = newNetwork();
    QNetworkAccessManager& network = *owner;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return UpdateFailure::file(EACCES);
    const ReplyPtr reply = get(network, url);
    bool writeFailed = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        const QByteArray chunk = reply->readAll();
        if (!writeFailed && file.write(chunk) != chunk.size())
            writeFailed = true;
    });
    co_await reply.get();
    const QByteArray rest = reply->readAll();
    if (file.write(rest) != rest.size() || !file.flush())
        writeFailed = true;
    file.close();
    if (const std::optional<UpdateFailure> failed = outcome(*reply))
        co_return *failed;
    if (writeFailed)
        co_return UpdateFailure::file(EIO);
    // Spelled out: a bare monostate would fill the task's own empty slot, not the result.
    co_return Result<std::monostate, UpdateFailure>(std::monostate {});
}

QCoro::Task<Result<QByteArray, UpdateFailure>> small(QUrl url, qint64 limit)
{
    const NetworkPtr owner = newNetwork();
    QNetworkAccessManager& network = *owner;
    const ReplyPtr reply = get(network, url);
    co_await reply.get();
    if (const std::optional<UpdateFailure> failed = outcome(*reply))
        co_return *failed;
    co_return reply->read(limit);
}

} // namespace FileDownload
