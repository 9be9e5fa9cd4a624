#include "capture/Backdrop.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

using namespace Qt::StringLiterals;

namespace Backdrop {

const QList<Preset>& presets()
{
    static const QList<Preset> table {
        {u"Коралл"_s, QColor(0xFF8A70), QColor(0xE5484D)},
        {u"Закат"_s, QColor(0xFFB057), QColor(0xD6336C)},
        {u"Океан"_s, QColor(0x38BDF8), QColor(0x1D4ED8)},
        {u"Лес"_s, QColor(0x6EE7A8), QColor(0x0F766E)},
        {u"Сирень"_s, QColor(0xC4B5FD), QColor(0x7C3AED)},
        {u"Графит"_s, QColor(0x4B5563), QColor(0x111827)},
        {u"Светлый"_s, QColor(0xF8FAFC), QColor(0xD8DEE9)},
    };
    return table;
}

QList<std::pair<QString, int>> menu()
{
    QList<std::pair<QString, int>> items;
    for (int index = 1; index <= presets().size(); ++index)
        items.append({presets()[index - 1].name, index});
    return items;
}

void fill(QPainter& painter, const QRectF& rect, int index)
{
    if (index < 1 || index > presets().size() || rect.isEmpty())
        return;
    const Preset& preset = presets()[index - 1];
    // Worked out on the device, where "top-left" means what the user sees: a painter that
    // flips y (a canvas drawn with y growing upwards) still gets the start colour on top.
    const QPolygonF area = painter.worldTransform().map(QPolygonF(rect));
    const QRectF box = area.boundingRect();
    // The ends are the projections of the top-left and bottom-right corners on the line
    // through the centre at 45°: (w + h) / 4 along both axes from the centre.
    const QPointF reach((box.width() + box.height()) / 4, (box.width() + box.height()) / 4);
    QLinearGradient gradient(box.center() - reach, box.center() + reach);
    gradient.setColorAt(0, preset.start);
    gradient.setColorAt(1, preset.end);

    painter.save();
    painter.resetTransform();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPolygon(area);
    painter.restore();
}

} // namespace Backdrop
