/*
 * Draws a mode tile by hand: the rounded fill, then the symbol, the title and the number on top.
 * The fill depends on the chosen and hover states, and setChosen() asks for a repaint when the
 * choice changes.
 */
#include "capture/ModeTile.h"

#include "app/look/Brand.h"
#include "app/look/PixelFont.h"
#include "app/look/SymbolArt.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr double kSymbolSide = 24;  // a 21-pt symbol with its margins
constexpr double kSymbolRise = 9;   // the symbol's middle above the tile's middle
constexpr double kTitleBottom = 11; // the title's bottom above the tile's bottom

} // namespace

ModeTile::ModeTile(const QString& title, const QString& symbol, int number, QWidget* parent)
    : HoverControl(parent)
    , m_title(title)
    , m_symbol(symbol)
    , m_number(number)
{
    setFixedSize(tileWidth, tileHeight);
    // The title is painted rather than held by a label, so assistive tools need it as a name.
    setAccessibleName(title);
}

void ModeTile::setChosen(bool chosen)
{
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    update();
}

QColor ModeTile::background() const
{
    // The choice is tested first, so hovering does not alter the fill of a chosen tile.
    if (m_chosen)
        return Brand::coralDeep();
    return QColor::fromRgbF(1, 1, 1, isHovered() ? 0.16f : 0.07f);
}

void ModeTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Set before anything is drawn, so a press fades the fill, symbol and texts together.
    painter.setOpacity(isPressed() ? 0.7 : 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawRoundedRect(QRectF(rect()), 12, 12);

    // In a 96 × 80 tile the middle is 48, 31, which puts the symbol at 36 to 60 across and 19 to
    // 43 down.
    const QPointF middle(width() / 2.0, height() / 2.0 - kSymbolRise);
    SymbolArt::draw(painter, m_symbol,
        QRectF(middle.x() - kSymbolSide / 2, middle.y() - kSymbolSide / 2, kSymbolSide, kSymbolSide), Qt::white);

    const QFont titleFont = PixelFont::make(12, QFont::Medium);
    const double titleHeight = QFontMetricsF(titleFont).height();
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    // The box is as high as the font and ends 11 above the tile's bottom, at 69. A title wider
    // than 92 is shortened with an ellipsis.
    painter.drawText(QRectF(2, height() - kTitleBottom - titleHeight, width() - 4, titleHeight),
        Qt::AlignHCenter | Qt::AlignVCenter, QFontMetricsF(titleFont).elidedText(m_title, Qt::ElideRight, width() - 4));

    const QFont numberFont = PixelFont::make(10, QFont::Medium);
    const QFontMetricsF numberMetrics(numberFont);
    painter.setFont(numberFont);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.5f));
    painter.drawText(
        QRectF(8, 6, width() - 16, numberMetrics.height()), Qt::AlignLeft | Qt::AlignTop, QString::number(m_number));
}
