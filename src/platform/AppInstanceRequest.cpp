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

bool AppInstanceRequest::isActionName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('-')))
            return false;
    return true;
}

AppInstanceRequest AppInstanceRequest::fromArguments(const QStringList& arguments)
{
    AppInstanceRequest request;
    const QString option = QStringLiteral("--action");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QString action;
        if (argument == option && i + 1 < arguments.size())
            action = arguments[++i];
        else if (argument.startsWith(option + QLatin1Char('=')))
            action = argument.mid(option.size() + 1);
        else if (isQuobixUrl(argument))
            request.urls.append(argument);
        if (request.action.isEmpty() && isActionName(action))
            request.action = action;
    }
    if (!request.action.isEmpty())
        request.urls.clear();
    return request;
}

QByteArray AppInstanceRequest::toLine() const
{
    QJsonObject object;
    if (!action.isEmpty())
        object.insert(QLatin1String("action"), action);
    else if (urls.isEmpty())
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

    const QJsonValue action = object.value(QLatin1String("action"));
    if (action.isString()) {
        if (!isActionName(action.toString()))
            return std::nullopt;
        AppInstanceRequest request;
        request.action = action.toString();
        return request;
    }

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
