/*
 * Draws a rounded track and a coral fill over it. setProgress keeps the value as given and
 * schedules a repaint; fillRect turns it into a usable width each time, so a resize needs no extra
 * work.
 */
#include "app/controls/ProgressBar.h"

#include "app/look/Brand.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

ProgressBar::ProgressBar(QWidget* parent)
    : QWidget(parent)
{
}

void ProgressBar::setProgress(double progress)
{
    m_progress = progress;
    update();
}

QRectF ProgressBar::fillRect() const
{
    // NaN counts as nothing done.
    const double fraction = std::isnan(m_progress) ? 0.0 : std::clamp(m_progress, 0.0, 1.0);
    // A 200-pixel bar at 0.25 gets a fill 50 wide; 1.7 fills all 200.
    return QRectF(0, 0, fraction * width(), height());
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = height() / 2.0;
    painter.setBrush(Brand::tileHover(Appearance::of(palette())));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    const QRectF fill = fillRect();
    // With nothing done, only the track shows.
    if (fill.width() <= 0)
        return;
    painter.setBrush(Brand::coral());
    painter.drawRoundedRect(fill, radius, radius);
}
