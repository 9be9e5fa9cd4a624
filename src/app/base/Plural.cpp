#include "app/base/Plural.h"

namespace Plural {

const QString& form(long long n, const QString& one, const QString& few, const QString& many)
{
    const unsigned long long magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : n;
    const unsigned long long lastTwo = magnitude % 100;
    const unsigned long long last = magnitude % 10;
    if (lastTwo >= 11 && lastTwo <= 14)
        return many;
    if (last == 1)
        return one;
    if (last >= 2 && last <= 4)
        return few;
    return many;
}

QString count(long long n, const QString& one, const QString& few, const QString& many)
{
    return QString::number(n) + QLatin1Char(' ') + form(n, one, few, many);
}

} // namespace Plural
