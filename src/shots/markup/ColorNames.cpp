#include "shots/markup/ColorNames.h"

#include <limits>

namespace ColorNames {

const QList<Named>& table()
{
    static const QList<Named> rows = {
        {QStringLiteral("Красный"), QColor::fromRgbF(1.0f, 0.15f, 0.15f)},
        {QStringLiteral("Коралловый"), QColor::fromRgbF(1.0f, 0.42f, 0.34f)},
        {QStringLiteral("Оранжевый"), QColor::fromRgbF(1.0f, 0.58f, 0.0f)},
        {QStringLiteral("Жёлтый"), QColor::fromRgbF(1.0f, 0.86f, 0.1f)},
        {QStringLiteral("Зелёный"), QColor::fromRgbF(0.2f, 0.75f, 0.3f)},
        {QStringLiteral("Бирюзовый"), QColor::fromRgbF(0.1f, 0.75f, 0.75f)},
        {QStringLiteral("Голубой"), QColor::fromRgbF(0.35f, 0.7f, 1.0f)},
        {QStringLiteral("Синий"), QColor::fromRgbF(0.1f, 0.3f, 0.95f)},
        {QStringLiteral("Фиолетовый"), QColor::fromRgbF(0.55f, 0.25f, 0.9f)},
        {QStringLiteral("Розовый"), QColor::fromRgbF(1.0f, 0.4f, 0.7f)},
        {QStringLiteral("Коричневый"), QColor::fromRgbF(0.5f, 0.3f, 0.15f)},
        {QStringLiteral("Белый"), QColor::fromRgbF(1.0f, 1.0f, 1.0f)},
        {QStringLiteral("Серый"), QColor::fromRgbF(0.55f, 0.55f, 0.55f)},
        {QStringLiteral("Чёрный"), QColor::fromRgbF(0.0f, 0.0f, 0.0f)},
    };
    return rows;
}

QString name(const QColor& color)
{
    if (!color.isValid())
        return {};
    const QColor rgb = color.toRgb();
    const double r = rgb.redF(), g = rgb.greenF(), b = rgb.blueF();
    const Named* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const Named& row : table()) {
        const double dr = r - row.color.redF(), dg = g - row.color.greenF(), db = b - row.color.blueF();
        const double distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &row;
        }
    }
    return best ? best->name : QString();
}

QColor contrast(const QColor& color)
{
    if (!color.isValid())
        return Qt::white;
    const QColor rgb = color.toRgb();
    const double luma = 0.299 * rgb.redF() + 0.587 * rgb.greenF() + 0.114 * rgb.blueF();
    return luma > 0.65 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace ColorNames
