/*
 * Fills its fixed 1-pixel height with a colour looked up at each paint, so it follows the palette.
 */
#include "app/rows/Hairline.h"

#include "app/look/Brand.h"

#include <QPainter>

Hairline::Hairline(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Hairline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Brand::hairline(Appearance::of(palette())));
}
