/*
 * Supplies the accent colours and greys, and paints the application mark, tray icon and recording
 * pill with QPainter. The greys come from one helper that picks white or black by appearance. One
 * mark routine serves both the icon, which repaints through DrawnIcon for the size asked, and the
 * fixed image. The pill is measured and drawn with the same font, so its width fits its text. The
 * functions share no mutable state.
 */
#include "app/look/Brand.h"

#include "app/look/DrawnIcon.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Brand {

QColor coral()
{
    return QColor::fromRgbF(1.0f, 0.42f, 0.341f);
}

QColor coralDeep()
{
    return QColor::fromRgbF(0.93f, 0.30f, 0.27f);
}

QColor coralSoft()
{
    return QColor::fromRgbF(1.0f, 0.42f, 0.341f, 0.14f);
}

namespace {

// Translucent white on dark, translucent black on light, so whatever lies beneath shows through: a
// tile is 6% white or 3.5% black.
QColor grey(Appearance::Kind appearance, float darkAlpha, float lightAlpha)
{
    return Appearance::isDark(appearance) ? QColor::fromRgbF(1, 1, 1, darkAlpha)
                                          : QColor::fromRgbF(0, 0, 0, lightAlpha);
}

} // namespace

QColor tile(Appearance::Kind appearance)
{
    return grey(appearance, 0.06f, 0.035f);
}

QColor tileHover(Appearance::Kind appearance)
{
    return grey(appearance, 0.11f, 0.06f);
}

QColor hairline(Appearance::Kind appearance)
{
    return grey(appearance, 0.09f, 0.08f);
}

// Every length is a fraction of `s`, so the proportions hold at any size: at 128 the corner radius
// is about 30 and the ring's pen about 14.
void drawMark(QPainter& painter, double s)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, s, s), 0.234 * s, 0.234 * s);

    QLinearGradient body(0, 0, 0, s);
    body.setColorAt(0, coral());
    body.setColorAt(1, coralDeep());
    painter.fillPath(square, body);

    // A gloss over the upper half, fading downwards.
    painter.save();
    // The gloss is a plain rectangle; without the clip it would spill past the rounded upper
    // corners. The inner restore lifts the clip.
    painter.setClipPath(square);
    QLinearGradient gloss(0, 0, 0, 0.5 * s);
    gloss.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.22f));
    gloss.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.fillRect(QRectF(0, 0, s, 0.5 * s), gloss);
    painter.restore();

    // The pen straddles the ellipse: at 128 its radius is about 26, so the white runs from about
    // 19 to 33 from the centre.
    const double inset = 0.297 * s;
    painter.setPen(QPen(Qt::white, 0.11 * s));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(inset, inset, s - 2 * inset, s - 2 * inset));
    painter.restore();
}

QIcon mark()
{
    return DrawnIcon::make(QSizeF(128, 128), [](QPainter& painter, QIcon::Mode) { drawMark(painter, 128); });
}

QImage mark(double side, double devicePixelRatio)
{
    // Rounded up so a fractional size loses no edge: 22 at 1.25 is 27.5, giving 28 pixels. With
    // the ratio set on the image before painting starts, drawMark works in logical units and takes
    // `side`, not `pixels`.
    const int pixels = static_cast<int>(std::ceil(side * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawMark(painter, side);
    return image;
}

QIcon statusIcon(const QColor& ink)
{
    // `ink` is captured by value because the icon draws later, when the caller's colour may be
    // gone.
    return DrawnIcon::make(QSizeF(18, 18), [ink](QPainter& painter, QIcon::Mode) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ink, 1.6));
        painter.drawRoundedRect(QRectF(1.5, 1.5, 15, 15), 4, 4);
        painter.setPen(QPen(ink, 2.0));
        painter.drawEllipse(QRectF(5.5, 5.5, 7, 7));
    });
}

QFont pillFont()
{
    // DejaVu Sans draws its digits at one width, so a running clock does not jitter.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSizeF recordingPillSize(const std::optional<QString>& text)
{
    if (!text)
        return QSizeF(24, 18);
    // The 30 is 21 before the text (8 margin, 8 stop mark, 5 gap) and 9 after it; a text 33.4 wide
    // gives 34 + 30 = 64.
    return QSizeF(std::ceil(QFontMetricsF(pillFont()).horizontalAdvance(*text)) + 30, 18);
}

QImage recordingPill(const std::optional<QString>& text, double devicePixelRatio)
{
    const QSizeF size = recordingPillSize(text);
    QImage image(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
        static_cast<int>(std::ceil(size.height() * devicePixelRatio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels, so the area outside the pill's round ends must be
    // cleared first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double h = size.height();
    painter.setBrush(coral());
    painter.drawRoundedRect(QRectF(QPointF(), size), h / 2, h / 2);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(8, (h - 8) / 2, 8, 8), 2, 2);
    if (text && !text->isEmpty()) {
        const QFont font = pillFont();
        const QFontMetricsF metrics(font);
        const double textHeight = metrics.height();
        painter.setFont(font);
        painter.setPen(Qt::white);
        // Half a point above the vertical centre, as the drawing is laid out from the bottom.
        painter.drawText(
            QRectF(21, (h - textHeight) / 2 - 0.5, size.width() - 21, textHeight), Qt::AlignLeft | Qt::AlignTop, *text);
    }
    return image;
}

} // namespace Brand
