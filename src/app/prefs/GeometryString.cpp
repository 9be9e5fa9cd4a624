/*
 * Writes geometry as brace text with number() and reads it back with one number scanner, whose N
 * is 4 for a rectangle and 2 for a point.
 */
#include "app/prefs/GeometryString.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace {

QString number(double value)
{
    // Written as "nan", a value would have no digits for the scanner to find, so "{nan, 5}" would
    // read back as (5, 0).
    if (!std::isfinite(value))
        value = 0;
    return QString::number(value, 'g', 12);
}

// The first `N` numbers of the text, 0 for those missing or out of range.
template <std::size_t N>
std::array<double, N> numbers(const QString& text)
{
    // Takes signs, bare fractions and exponents: "{-2.5, .5}" gives -2.5 and 0.5, "1e2" gives 100.
    static const QRegularExpression pattern(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    std::array<double, N> values {};
    auto it = pattern.globalMatch(text);
    for (std::size_t i = 0; i < N && it.hasNext(); ++i) {
        const double value = it.next().captured().toDouble();
        values[i] = std::isfinite(value) ? value : 0;
    }
    return values;
}

} // namespace

namespace GeometryString {

QString fromRect(const QRectF& rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

QRectF toRect(const QString& text)
{
    const auto v = numbers<4>(text);
    return QRectF(v[0], v[1], v[2], v[3]);
}

QString fromPoint(const QPointF& point)
{
    return QStringLiteral("{%1, %2}").arg(number(point.x()), number(point.y()));
}

QPointF toPoint(const QString& text)
{
    const auto v = numbers<2>(text);
    return QPointF(v[0], v[1]);
}

} // namespace GeometryString
