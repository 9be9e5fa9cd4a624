/*
 * Maps each error kind to the Russian sentence the user sees, filling in the status or key, the
 * minutes or the host name where the sentence has a place for them.
 */
#include "cloud/CloudError.h"

#include "cloud/ServiceAddress.h"

QString CloudError::message() const
{
    switch (m_kind) {
    case Kind::server:
        // For server("503") the text ends in "(503)".
        return QStringLiteral("Сервер ответил ошибкой (") + m_text + QLatin1Char(')');
    case Kind::tooLong:
        // For tooLong(30) the text names a limit of 30 minutes.
        return QStringLiteral("На твоём тарифе запись до ") + QString::number(m_minutes)
            + QStringLiteral(" мин — файл сохранён на компьютере");
    case Kind::notSignedIn:
        return QStringLiteral("Нужно войти в Quobix");
    case Kind::badEmail:
        return QStringLiteral("Похоже, в адресе почты опечатка");
    case Kind::rateLimit:
        return QStringLiteral("Слишком много попыток входа — попробуй через час");
    case Kind::mailFailed:
        return QStringLiteral("Не получилось отправить письмо, попробуй ещё раз");
    case Kind::expired:
        return QStringLiteral("Ссылка для входа устарела — запроси новую");
    case Kind::tooBig:
        return QStringLiteral("Снимок слишком большой для загрузки");
    case Kind::dayLimit:
        return QStringLiteral("Дневной лимит загрузок исчерпан");
    case Kind::network:
        // Always the host this build was made for, even when "server" points elsewhere.
        return QStringLiteral("Нет связи с ") + ServiceAddress::builtIn().host();
    case Kind::quotaVideos:
        return QStringLiteral("В облаке уже максимум записей для твоего тарифа");
    case Kind::quotaStorage:
        return QStringLiteral("Место в облаке закончилось");
    }
    // Reached only by a value without a case above; a new kind needs its own case or its message
    // is empty.
    return {};
}
