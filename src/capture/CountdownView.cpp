/*
 * Paints the round countdown overlay: a dark disc, a ring, a large number and a caption above it,
 * all in a fixed square. Whether a compositor runs is asked once, in the constructor, and that
 * answer decides both how the window gets its round shape and how opaque the disc is. Changing the
 * number only stores the text and schedules a repaint; paintEvent draws everything afresh from the
 * stored fields.
 */
#include "capture/CountdownView.h"

#include "app/controls/DarkPanel.h"
#include "app/look/Brand.h"
#include "app/look/PixelFont.h"
#include "platform/Overlay.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kBorder = 3;
constexpr double kNumberDrop = 8;     // the number's middle lies this far below the circle's middle
constexpr double kCaptionOverlap = 4; // the caption's bottom lies this far below the number's top

QFont numberFont()
{
    return PixelFont::make(76, QFont::Bold);
}

QFont captionFont()
{
    return PixelFont::make(12, QFont::Medium);
}

} // namespace

CountdownView::CountdownView(const QString& caption)
    : m_caption(caption)
    , m_translucent(Overlay::hasCompositor())
{
    setObjectName(QStringLiteral("Countdown"));
    Overlay::prepare(this, Overlay::Input::ClickThrough);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(side, side);
    if (m_translucent) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        // Without blending, the corners around the disc would show as an opaque square, so the
        // window itself is cut to the circle.
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, side, side));
        setMask(QRegion(circle.toFillPolygon().toPolygon()));
    }
}

void CountdownView::setNumber(const QString& number)
{
    // An unchanged number costs no repaint.
    if (number == m_number)
        return;
    m_number = number;
    update();
}

void CountdownView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Grey 0.08, nearly opaque over whatever lies beneath (nothing blurs it); drawn opaque
    // where nothing can be blended.
    QColor fill = QColor::fromRgbF(0.08f, 0.08f, 0.08f);
    if (m_translucent)
        fill.setAlphaF(float(DarkPanel::leastOpacity));
    const QRectF bounds(0, 0, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(bounds);
    // The ring lies inside the circle, its outer edge on the circle's edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Brand::coral(), kBorder));
    // A pen is centred on its path, so the ellipse is inset by half the width: 1.5 on each side
    // for a ring 3 wide.
    painter.drawEllipse(bounds.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2));

    const QFont big = numberFont();
    const QFontMetricsF bigMetrics(big);
    const double numberHeight = bigMetrics.height();
    // With a side of 160 and a text height of 90, the top is 80 + 8 − 45 = 43, so the box runs
    // from 43 to 133.
    const QRectF numberBox(0, side / 2.0 + kNumberDrop - numberHeight / 2, side, numberHeight);
    // Until the first setNumber the text is empty; the disc, ring and caption are drawn all the
    // same.
    if (!m_number.isEmpty()) {
        painter.setFont(big);
        painter.setPen(Qt::white);
        painter.drawText(numberBox, Qt::AlignHCenter | Qt::AlignVCenter, m_number);
    }

    const QFont small = captionFont();
    const double captionHeight = QFontMetricsF(small).height();
    // Placed from the number's box, so it follows the font's height: with that top at 43 and a
    // caption 15 high, it spans 32 to 47. The overlap of 4 uses up some of the blank space a line
    // box usually has above its digits.
    const QRectF captionBox(0, numberBox.top() + kCaptionOverlap - captionHeight, side, captionHeight);
    painter.setFont(small);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.6f));
    painter.drawText(captionBox, Qt::AlignHCenter | Qt::AlignVCenter, m_caption);
}
