/*
 * Sorts failure codes by their first non-empty piece, giving a sentence for the alert and two
 * yes/no answers that decide whether a failed install goes on to a manual download.
 */
#include "update/UpdateFailure.h"

#include <QStringList>

QString UpdateFailure::explain(const QString& code)
{
    // "attach:1" gives "attach"; an empty code gives no pieces and ends at the general sentence.
    const QStringList pieces = code.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString first = pieces.isEmpty() ? QString() : pieces.first();
    if (first == QLatin1String("net") || first == QLatin1String("http"))
        return QStringLiteral("Файл не скачался — возможно, пропал интернет.");
    if (first == QLatin1String("attach"))
        return QStringLiteral("Скачанный архив не открылся.");
    if (first == QLatin1String("no_app"))
        return QStringLiteral("В скачанном архиве не нашлось программы.");
    if (first == QLatin1String("copy"))
        return QStringLiteral("Нет права записать программу в её папку.");
    if (first == QLatin1String("verify"))
        return QStringLiteral("Скачанная программа не прошла проверку.");
    // Codes without a sentence of their own, such as "file:22" and "run:2", end here.
    return QStringLiteral("Что-то пошло не так.");
}

bool UpdateFailure::untrusted(const QString& code)
{
    // value(0) yields an empty string when there are no pieces, so an empty code answers false.
    return code.split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0) == QLatin1String("verify");
}

bool UpdateFailure::unusable(const QString& code)
{
    const QString first = code.split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
    return first == QLatin1String("attach") || first == QLatin1String("no_app");
}
