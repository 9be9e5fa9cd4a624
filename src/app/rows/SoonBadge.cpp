/*
 * Holds one label in a layout that gives the badge its width, and paints a rounded plate behind
 * it.
 */
#include "app/rows/SoonBadge.h"

#include "app/controls/ToneLabel.h"
#include "app/look/Brand.h"
#include "app/look/PixelFont.h"

#include <QHBoxLayout>
#include <QPainter>

SoonBadge::SoonBadge(QWidget* parent)
    : QWidget(parent)
    , label(
          new ToneLabel(QStringLiteral("Скоро"), LabelColor::Tone::secondary, PixelFont::make(11, QFont::Medium), this))
{
    auto* layout = new QHBoxLayout(this);
    // Side margins only: the width follows the text plus 16, while the height is fixed below.
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(0);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SoonBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::tileHover(Appearance::of(palette())));
    // A radius of 8 at height 18 leaves 2 straight pixels at each end.
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}
