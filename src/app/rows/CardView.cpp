/*
 * Draws the card afresh from the widget's palette at each paint, storing no colours, so a change
 * of appearance needs no extra handling.
 */
#include "app/rows/CardView.h"

#include "app/look/Brand.h"
#include "app/look/LayerPaint.h"

#include <QPainter>

CardView::CardView(QWidget* parent)
    : QWidget(parent)
{
}

void CardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance::Kind look = Appearance::of(palette());
    LayerPaint::draw(painter, QRectF(rect()), 10, Brand::tile(look), Brand::hairline(look), 1);
}
