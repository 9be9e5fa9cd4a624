#include "update/FileDownload.h"

#include "cloud/ServiceRequest.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoronetworkreply.h>

#include <cerrno>
#include <memory>

namespace {

using ReplyPtr = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)>;

ReplyPtr get(QNetworkAccessManager& network, const QUrl& url)
{
    return ReplyPtr(network.get(ServiceRequest::make(url)), [](QNetworkReply* reply) {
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

QCoro::Task<Result<std::monostate, UpdateFailure>> toFile(QNetworkAccessManager& network, QUrl url, QString path)
{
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
    co_return std::monostate {};
}

QCoro::Task<Result<QByteArray, UpdateFailure>> small(QNetworkAccessManager& network, QUrl url, qint64 limit)
{
    const ReplyPtr reply = get(network, url);
    co_await reply.get();
    if (const std::optional<UpdateFailure> failed = outcome(*reply))
        co_return *failed;
    co_return reply->read(limit);
}

} // namespace FileDownload
