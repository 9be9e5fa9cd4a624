#include "update/VersionText.h"

#include <QStringList>

#include <algorithm>

namespace {

long long piece(const QStringList& pieces, qsizetype index)
{
    if (index >= pieces.size())
        return 0;
    const QString& text = pieces[index];
    qsizetype digitsFrom = (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) ? 1 : 0;
    if (digitsFrom == text.size())
        return 0;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (!text[i].isDigit() || text[i].unicode() > 127)
            return 0;
    }
    bool ok = false;
    const long long value = text.toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

namespace VersionText {

bool newer(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList right = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const long long x = piece(left, i);
        const long long y = piece(right, i);
        if (x != y)
            return x > y;
    }
    return false;
}

bool isWellFormed(const QString& version)
{
    if (version.isEmpty() || version.size() > 32)
        return false;
    bool onlyDots = true;
    for (const QChar c : version) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.'
            || u == '+' || u == '-';
        if (!allowed)
            return false;
        onlyDots = onlyDots && u == '.';
    }
    return !onlyDots;
}

} // namespace VersionText
