#include "app/controls/DarkPanel.h"

#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <algorithm>

namespace DarkPanel {

namespace {
constexpr int kGrey = 25; // 0.1 of full white
}

QPainterPath shape(const QSize& size, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return path;
}

void fitMask(QWidget* window, qreal radius, bool translucent)
{
    if (!translucent)
        window->setMask(QRegion(shape(window->size(), radius).toFillPolygon().toPolygon()));
}

void paint(QWidget* window, qreal radius, qreal opacity, bool translucent)
{
    QPainter painter(window);
    painter.setRenderHint(QPainter::Antialiasing, translucent);
    QColor colour(kGrey, kGrey, kGrey);
    if (translucent)
        colour.setAlphaF(std::max(opacity, leastOpacity));
    painter.fillPath(shape(window->size(), radius), colour);
}

} // namespace DarkPanel
