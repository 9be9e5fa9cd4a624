#include "platform/AppInstanceRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

bool isQuobixUrl(const QString& argument)
{
    const QUrl url(argument, QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(QLatin1String("quobix"), Qt::CaseInsensitive) == 0;
}

} // namespace

AppInstanceRequest AppInstanceRequest::fromArguments(const QStringList& arguments)
{
    AppInstanceRequest request;
    for (const QString& argument : arguments) {
        if (isQuobixUrl(argument))
            request.urls.append(argument);
    }
    return request;
}

QByteArray AppInstanceRequest::toLine() const
{
    QJsonObject object;
    if (urls.isEmpty())
        object.insert(QLatin1String("activate"), true);
    else
        object.insert(QLatin1String("open"), QJsonArray::fromStringList(urls));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<AppInstanceRequest> AppInstanceRequest::fromLine(const QByteArray& line)
{
    if (line.size() > maxLineLength)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (object.size() != 1)
        return std::nullopt;

    if (object.value(QLatin1String("activate")) == QJsonValue(true))
        return AppInstanceRequest {};

    const QJsonValue open = object.value(QLatin1String("open"));
    if (!open.isArray() || open.toArray().isEmpty())
        return std::nullopt;
    AppInstanceRequest request;
    for (const QJsonValue& url : open.toArray()) {
        if (!url.isString())
            return std::nullopt;
        request.urls.append(url.toString());
    }
    return request;
}
