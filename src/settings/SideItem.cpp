#include "settings/SideItem.h"

#include "app/look/Brand.h"
#include "app/look/LabelColor.h"
#include "app/look/PixelFont.h"
#include "app/look/SymbolArt.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

SideItem::SideItem(SettingsPage page, QWidget* parent)
    : HoverControl(parent)
    , m_page(page)
{
    setAccessibleName(SettingsPages::title(page));
    setFixedHeight(30);
}

void SideItem::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize SideItem::sizeHint() const
{
    return {194, 30};
}

void SideItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QColor fill = m_selected ? Brand::coralSoft() : isHovered() ? Brand::tileHover() : QColor(Qt::transparent);
    if (fill.alpha() > 0) {
        QPainterPath background;
        background.addRoundedRect(bounds, 7, 7);
        painter.fillPath(background, fill);
    }
    const QRectF tile(8, (bounds.height() - 22) / 2, 22, 22);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 5.5, 5.5);
    painter.fillPath(tilePath, SettingsPages::color(m_page));
    SymbolArt::draw(painter, SettingsPages::symbol(m_page), tile.adjusted(5.5, 5.5, -5.5, -5.5), Qt::white, 1.3);

    const QFont font = PixelFont::make(13);
    painter.setFont(font);
    painter.setPen(LabelColor::primary(palette()));
    const QRectF text(tile.right() + 9, 0, bounds.width() - tile.right() - 9 - 6, bounds.height());
    const QString title = QFontMetricsF(font).elidedText(SettingsPages::title(m_page), Qt::ElideRight, text.width());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, title);
}
