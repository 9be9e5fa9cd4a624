// The upload of a recording: announce it, send its parts of 8 MiB to the addresses the
// service gives, then complete it.
#include "cloud/Cloud.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "cloud/Keychain.h"
#include "cloud/ServiceRequest.h"
#include "platform/SleepAwareDelay.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

#include <qcorofuture.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace std::chrono_literals;

constexpr qint64 kPartSize = 8'388'608;
constexpr auto kPartTimeout = 300s;
// Counts all tries of one part, not just the repeats.
constexpr int kPartAttempts = 3;
// Beyond this a part's offset no longer fits in a file position.
constexpr double kLastPartNumber = double(std::numeric_limits<qint64>::max() / kPartSize);

// Bodies and entries are built outside the coroutine: g++ 12 cannot keep an initializer list
// in a coroutine frame.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray announcement(qint64 size, qint64 durationSec)
{
    return compact({
        {u"title"_s, u"Запись экрана"_s},
        {u"mime"_s, u"video/mp4"_s},
        {u"size"_s, size},
        {u"duration"_s, durationSec},
    });
}

QJsonObject sentPart(qint64 number, const QByteArray& etag)
{
    return {{u"n"_s, number}, {u"etag"_s, QString::fromLatin1(etag)}};
}

QByteArray completion(const QJsonArray& sent)
{
    QJsonObject body;
    body.insert(u"parts"_s, sent);
    return compact(body);
}

// Whole seconds, halves away from zero, at least 1; a length that is not a number counts as 1.
qint64 wholeSeconds(double durationSec)
{
    // Checked first because clamp would let a NaN through, and converting that to an integer is
    // undefined.
    if (!std::isfinite(durationSec))
        return 1;
    // 0.4 rounds to 0 and is raised to 1; 2.5 becomes 3. The upper bound keeps the conversion
    // within qint64.
    return qint64(std::clamp(std::round(durationSec), 1.0, 1e15));
}

// Accepts a JSON number without a fraction: 3 and 3.0 pass, 3.5 and the string "3" do not. The
// result stays a double so that callers can check its range before converting it.
std::optional<double> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number))
        return std::nullopt;
    return number;
}

// The service's error answer to an announcement or completion.
CloudError videoError(int status, const QJsonObject& json)
{
    if (status == 401)
        return CloudError::notSignedIn();
    const QJsonValue key = json.value(QLatin1String("error"));
    // Without a readable key the status stands in for it, so a bare 500 becomes server("500").
    if (!key.isString())
        return CloudError::server(QString::number(status));
    const QString error = key.toString();
    if (error == QLatin1String("too_long")) {
        const std::optional<double> limit = integer(json.value(QLatin1String("limit")));
        // The limit is divided down to whole minutes: 1800 gives 30 and 330 gives 5. The clamp
        // keeps the value within int, and a missing or fractional limit counts as 5 minutes.
        return CloudError::tooLong(limit ? int(std::clamp(std::trunc(*limit / 60), -1e9, 1e9)) : 5);
    }
    if (error == QLatin1String("too_big"))
        return CloudError::tooBig();
    if (error == QLatin1String("quota_videos"))
        return CloudError::quotaVideos();
    if (error == QLatin1String("quota_storage"))
        return CloudError::quotaStorage();
    if (error == QLatin1String("quota_daily"))
        return CloudError::dayLimit();
    // A key not known here is passed on as it is and appears in the message.
    return CloudError::server(error);
}

QCoro::Task<> pause(std::chrono::milliseconds delay, QObject* context)
{
    // Shared because the callback must be copyable and QPromise can only be moved. The callback's
    // copy also keeps the promise alive until the delay ends and finish() resumes the coroutine.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    SleepAwareDelay::after(delay, context, [promise] { promise->finish(); });
    co_await future;
}

struct Part {
    qint64 number = 0;
    QUrl url;
};

std::optional<Part> partOf(const QJsonObject& entry)
{
    const std::optional<double> number = integer(entry.value(QLatin1String("n")));
    const QJsonValue text = entry.value(QLatin1String("url"));
    // The range is checked before the conversion to qint64. The upper limit is 2^40 - 1, which a
    // double holds exactly, so the later offset (number - 1) * kPartSize cannot overflow.
    if (!number || *number < 1 || *number > kLastPartNumber || !text.isString())
        return std::nullopt;
    // The address comes from the service and need not lie under its host; a recording only
    // goes to https (or to this computer), never to a local file or in clear over the net.
    const QUrl url(text.toString(), QUrl::StrictMode);
    if (!ServiceRequest::isTransferAddress(url))
        return std::nullopt;
    return Part {qint64(*number), url};
}

} // namespace

// Works in three stages, each needing the one before: the announcement yields an id and a list of
// part addresses, each part sent yields an etag, and the completion trades the etags for the share
// link. The first failure that retries do not cure ends the whole upload. No progress is kept
// between calls, so calling again starts with a new announcement.
QCoro::Task<CloudResult<QUrl>> Cloud::uploadVideo(
    QString file, double durationSec, std::function<void(double)> progress)
{
    if (!defaults.contains(PrefKey::email))
        co_return CloudError::notSignedIn();
    const QFileInfo info(file);
    // A missing file and an empty one both end up as 0 and are refused before any request is made.
    const qint64 size = info.exists() ? info.size() : 0;
    if (size <= 0)
        co_return CloudError::server(u"empty_file"_s);
    const Result<QUrl> root = base();
    if (!root.ok())
        co_return root.error();

    // Announcement.
    Result<std::optional<QString>> token = co_await Keychain::token();
    if (!token.ok())
        co_return token.error();
    QNetworkRequest announce = ServiceRequest::make(ServiceRequest::api(root.value(), u"/api/videos"_s));
    announce.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    ServiceRequest::authorize(announce, token.value());
    ServiceRequest::Answer answer = co_await ServiceRequest::send(
        m_network, ServiceRequest::Verb::post, announce, announcement(size, wholeSeconds(durationSec)));
    if (!answer.status)
        co_return CloudError::network();
    if (*answer.status != 200)
        co_return videoError(*answer.status, answer.json);
    // Taken out now because `answer` is overwritten by the reply to each part below.
    const QJsonValue idValue = answer.json.value(QLatin1String("id"));
    const QJsonValue partsValue = answer.json.value(QLatin1String("parts"));
    const QString id = idValue.toString();
    // The id becomes one path segment of the completion; "." and ".." cannot be one.
    if (!idValue.isString() || id == QLatin1String(".") || id == QLatin1String("..") || !partsValue.isArray())
        co_return CloudError::server(u"bad_json"_s);
    const QJsonArray entries = partsValue.toArray();
    // The whole list is checked before the first byte is sent, so a malformed one costs no
    // transfer. The number and address inside an entry are checked only when its turn comes.
    for (const QJsonValue& entry : entries) {
        if (!entry.isObject())
            co_return CloudError::server(u"bad_json"_s);
    }

    // Parts, one after another, one in memory at a time.
    QFile recording(file);
    if (!recording.open(QIODevice::ReadOnly))
        co_return Failure {recording.errorString()};
    QJsonArray sent;
    for (const QJsonValue& entry : entries) {
        const std::optional<Part> part = partOf(entry.toObject());
        if (!part)
            co_return CloudError::server(u"bad_part"_s);
        // Part 1 starts at byte 0 and part 3 at 16,777,216. Seeking for every part means the
        // entries may come in any order.
        if (!recording.seek((part->number - 1) * kPartSize))
            co_return Failure {recording.errorString()};
        QByteArray bytes(kPartSize, Qt::Uninitialized);
        const qint64 read = recording.read(bytes.data(), kPartSize);
        if (read < 0)
            co_return Failure {recording.errorString()};
        // The last part is usually shorter: in a 20 MiB file, part 3 holds 4 MiB. Without the cut,
        // the unread and uninitialized rest of the buffer would be sent too.
        bytes.truncate(read);

        std::optional<QByteArray> etag;
        for (int attempt = 1; attempt <= kPartAttempts; ++attempt) {
            // Storage addresses get no headers of ours: above all never the bearer token.
            QNetworkRequest put = ServiceRequest::make(part->url, kPartTimeout);
            // Redirects are followed, but not from https down to http.
            put.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
            answer = co_await ServiceRequest::send(m_network, ServiceRequest::Verb::put, put, bytes);
            // An empty status does not equal 200, so a missing answer leads to another try just as
            // an error status does.
            if (answer.status == 200) {
                // The completion cannot name the part without its etag, so this ends the upload at
                // once instead of trying again.
                if (!answer.etag)
                    co_return CloudError::network();
                etag = answer.etag;
                break;
            }
            // Waits 2 s after the first failure and 4 s after the second; after the third there is
            // nothing left to wait for.
            if (attempt < kPartAttempts)
                co_await pause(attempt * 2s, this);
        }
        if (!etag)
            co_return CloudError::network();
        sent.append(sentPart(part->number, *etag));
        // Four parts report 0.25, 0.5, 0.75 and 1. The 1 comes before the completion request, so
        // it does not yet mean the upload succeeded.
        if (progress)
            progress(double(sent.size()) / double(entries.size()));
    }
    recording.close();

    // Completion.
    token = co_await Keychain::token();
    if (!token.ok())
        co_return token.error();
    // Encoding turns "a/b" into "a%2Fb", which keeps the id a single segment. It leaves dots as
    // they are, hence the separate check of "." and ".." above.
    const QString path = u"/api/videos/"_s + QString::fromLatin1(QUrl::toPercentEncoding(id)) + u"/complete"_s;
    QNetworkRequest complete = ServiceRequest::make(ServiceRequest::api(root.value(), path));
    complete.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    ServiceRequest::authorize(complete, token.value());
    answer = co_await ServiceRequest::send(m_network, ServiceRequest::Verb::post, complete, completion(sent));
    if (!answer.status)
        co_return CloudError::network();
    if (*answer.status != 200)
        co_return videoError(*answer.status, answer.json);
    const QJsonValue text = answer.json.value(QLatin1String("url"));
    const QUrl link(text.toString(), QUrl::StrictMode);
    if (!text.isString() || !link.isValid() || link.isRelative())
        co_return CloudError::server(u"bad_json"_s);
    co_return link;
}
