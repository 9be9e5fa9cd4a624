#include "cloud/ServiceAddress.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"

#include <QHostAddress>

#ifndef QUOBIX_SERVICE_URL
#define QUOBIX_SERVICE_URL "https://quobix.ru/"
#endif

namespace {

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

namespace ServiceAddress {

QUrl builtIn()
{
    return QUrl(QStringLiteral(QUOBIX_SERVICE_URL));
}

Result<QUrl> validate(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return Failure {QStringLiteral("Адрес сервиса в настройках («%1») не похож на адрес сайта.").arg(text)};
    if (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(url.host())))
        return url;
    return Failure {QStringLiteral("Адрес сервиса в настройках должен начинаться с https:// — "
                                   "по другому адресу вход и ссылки не работают.")};
}

Result<QUrl> base()
{
    const QString custom = PrefStore::shared().string(PrefKey::server);
    if (custom.isEmpty())
        return builtIn();
    return validate(custom);
}

Result<QUrl> page(const QString& path)
{
    const Result<QUrl> address = base();
    if (!address.ok())
        return address;
    QUrl url = address.value();
    QString joined = url.path();
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    url.setPath(joined + path);
    return url;
}

} // namespace ServiceAddress
