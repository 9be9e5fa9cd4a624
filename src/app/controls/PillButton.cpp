/*
 * Draws a text button with round ends and sizes it from its title. setTitle makes layouts ask for
 * sizeHint again and schedules a repaint, and paintEvent picks the colours from the filled style,
 * the hover state and the current palette.
 */
#include "app/controls/PillButton.h"

#include "app/look/Brand.h"
#include "app/look/LabelColor.h"
#include "app/look/LayerPaint.h"
#include "app/look/PixelFont.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

PillButton::PillButton(const QString& title, bool filled, QWidget* parent)
    : HoverControl(parent)
    , m_filled(filled)
{
    // sizeHint measures with font() and paintEvent draws with it, so the width always fits the
    // text as drawn.
    setFont(titleFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTitle(title);
}

QFont PillButton::titleFont()
{
    return PixelFont::make(13, QFont::DemiBold);
}

void PillButton::setTitle(const QString& title)
{
    m_title = title;
    setAccessibleName(title);
    // The width depends on the title; a repaint alone would leave the new text in the old width.
    updateGeometry();
    update();
}

QSize PillButton::sizeHint() const
{
    const double text = QFontMetricsF(font()).horizontalAdvance(m_title);
    // Rounds up so that no fraction of a pixel is lost: a title 50.3 wide gives 51 + 36 = 87.
    return QSize(static_cast<int>(std::ceil(text)) + 2 * inset, pillHeight);
}

void PillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isPressed() ? 0.8 : 1.0);
    const Appearance::Kind look = Appearance::of(palette());
    const QRectF bounds = QRectF(rect());
    // Half the height makes each end a half circle, 16 at the usual height of 32.
    const double radius = bounds.height() / 2;
    if (m_filled)
        LayerPaint::draw(painter, bounds, radius, isHovered() ? Brand::coralDeep() : Brand::coral());
    else
        LayerPaint::draw(painter, bounds, radius, isHovered() ? Brand::tileHover(look) : Brand::tile(look),
            Brand::hairline(look), 1);
    painter.setPen(m_filled ? QColor(Qt::white) : LabelColor::primary(palette()));
    painter.setFont(font());
    painter.drawText(bounds.adjusted(inset, 0, -inset, 0), Qt::AlignCenter | Qt::TextSingleLine, m_title);
}
