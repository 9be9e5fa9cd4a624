#include "app/controls/Chip.h"

#include "app/look/Brand.h"
#include "app/look/LabelColor.h"
#include "app/look/LayerPaint.h"
#include "app/look/PixelFont.h"
#include "app/look/SymbolArt.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

Chip::Chip(const std::optional<QString>& symbol, const QString& title, bool compact, QWidget* parent)
    : HoverControl(parent)
    , m_symbol(symbol)
    , m_title(title)
    , m_compact(compact)
{
    setFont(titleFont());
    setFixedHeight(chipHeight());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
    refresh();
}

QFont Chip::titleFont() const
{
    return PixelFont::make(m_compact ? 11.5 : 13, QFont::Medium);
}

void Chip::refresh()
{
    m_textOn = isOn && isOn();
    update();
}

double Chip::titleWidth() const
{
    return std::ceil(QFontMetricsF(font()).horizontalAdvance(m_title));
}

double Chip::contentWidth() const
{
    return (m_symbol ? symbolSide() + spacing : 0) + titleWidth();
}

QSize Chip::sizeHint() const
{
    const int content = static_cast<int>(contentWidth());
    return QSize(std::max(minimumChipWidth(), content + 2 * inset()), chipHeight());
}

QRectF Chip::contentRect() const
{
    const double content = contentWidth();
    return QRectF((width() - content) / 2, 0, content, height());
}

QRectF Chip::symbolRect() const
{
    if (!m_symbol)
        return {};
    const QRectF content = contentRect();
    const double side = symbolSide();
    return QRectF(content.left(), (height() - side) / 2, side, side);
}

QRectF Chip::titleRect() const
{
    const QRectF content = contentRect();
    const double left = m_symbol ? content.left() + symbolSide() + spacing : content.left();
    return QRectF(left, 0, content.right() - left, height());
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isPressed() ? 0.8 : 1.0);
    const Appearance::Kind look = Appearance::of(palette());
    const bool on = isOn && isOn();
    QColor border = Brand::hairline(look);
    QColor fill = isHovered() ? Brand::tileHover(look) : Brand::tile(look);
    if (on) {
        fill = Brand::coralSoft();
        border = Brand::coral();
        border.setAlphaF(0.6f);
    }
    LayerPaint::draw(painter, QRectF(rect()), height() / 2.0, fill, border, 1);

    if (m_symbol) {
        const QColor ink = m_textOn ? Brand::coral() : LabelColor::secondary(palette());
        SymbolArt::draw(painter, *m_symbol, symbolRect(), ink, 1.2);
    }
    painter.setPen(m_textOn ? Brand::coral() : LabelColor::primary(palette()));
    painter.setFont(font());
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
}
