/*
 * Implements an icon engine that runs a drawing function on demand instead of storing bitmaps.
 * Pixmap requests are turned into logical size, fitted to the drawing's proportions, and painted
 * through the same paint routine that serves direct painting.
 */
#include "app/look/DrawnIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

class DrawnIconEngine final : public QIconEngine {
public:
    DrawnIconEngine(QSizeF size, DrawnIcon::Drawing drawing)
        : natural(size)
        , drawing(std::move(drawing))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        if (natural.isEmpty() || rect.isEmpty())
            return;
        // The smaller ratio makes the whole drawing fit, and the translation centres it: 18 × 18
        // in 40 × 24 gives k = 1.33, a 24 × 24 drawing and 8 free on the left and right.
        const double k = std::min(rect.width() / natural.width(), rect.height() / natural.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(
            rect.x() + (rect.width() - natural.width() * k) / 2, rect.y() + (rect.height() - natural.height() * k) / 2);
        painter->scale(k, k);
        // Multiplied, so an opacity already set on the painter still counts.
        if (mode == QIcon::Disabled)
            painter->setOpacity(painter->opacity() * 0.4);
        drawing(*painter, mode);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels here; `scale` is the pixel density it is meant for.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        if (scale <= 0)
            scale = 1;
        // Fitting is done in logical units, then scaled back: 48 × 36 pixels at 1.5 is 32 × 24,
        // which a square drawing fits as 24 × 24, giving a 36 × 36 pixmap.
        const QSize logical
            = actualSize(QSize(std::lround(size.width() / scale), std::lround(size.height() / scale)), mode, state);
        QPixmap pixmap(QSize(std::lround(logical.width() * scale), std::lround(logical.height() * scale)));
        // An empty natural size ends here, since a painter cannot open on a null pixmap.
        if (pixmap.isNull())
            return pixmap;
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), logical), mode, state);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        if (natural.isEmpty())
            return {};
        // Keep the drawing's proportions inside the asked size.
        const double k = std::min(size.width() / natural.width(), size.height() / natural.height());
        // At least 1 each way, so a thin drawing does not round away: 100 × 10 in 4 × 4 gives 4 ×
        // 1, not 4 × 0.
        return QSize(std::max(1L, std::lround(natural.width() * k)), std::max(1L, std::lround(natural.height() * k)));
    }

    QIconEngine* clone() const override { return new DrawnIconEngine(natural, drawing); }
    QString key() const override { return QStringLiteral("quobix-drawn"); }

private:
    QSizeF natural;
    DrawnIcon::Drawing drawing;
};

} // namespace

namespace DrawnIcon {

QIcon make(QSizeF size, Drawing drawing)
{
    // QIcon takes ownership of the engine.
    return QIcon(new DrawnIconEngine(size, std::move(drawing)));
}

} // namespace DrawnIcon
