#include "editor/CutTimeline.h"

#include "app/look/Brand.h"
#include "app/look/LabelColor.h"
#include "app/look/PixelFont.h"
#include "editor/TimelineMath.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

using TimelineMath::inset;

const QColor waveBand = QColor::fromRgbF(0.15f, 0.25f, 0.42f);
const QColor waveBar = QColor::fromRgbF(0.47f, 0.64f, 0.93f);
const QColor soundBackground = QColor::fromRgbF(0.12f, 0.36f, 0.27f);
const QColor soundBar = QColor::fromRgbF(0.42f, 0.82f, 0.58f);
const QColor photoBackground = QColor::fromRgbF(0.4f, 0.3f, 0.62f);

QColor grey(double white, double opacity)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(opacity));
}

// The interface font's digits are all one width already.
QFont monoDigits(double pixels, QFont::Weight weight)
{
    return PixelFont::make(pixels, weight);
}

void roundedFill(QPainter& painter, const QRectF& rect, double radius, const QColor& colour)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, colour);
}

void roundedStroke(QPainter& painter, const QRectF& rect, double radius, const QColor& colour, double width)
{
    painter.save();
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

// The y of a gain's line inside a band.
double lineY(const QRectF& band, double db)
{
    return band.bottom() - 3 - TimelineMath::level(db) * (band.height() - 6);
}

void drawVolume(QPainter& painter, double db, const QRectF& band)
{
    painter.fillRect(QRectF(band.left(), lineY(band, db) - 0.75, band.width(), 1.5), grey(1, 0.95));
}

// Peak bars, one per 2 points, from the dirty rectangle's left edge (floored to an even x).
void drawBars(QPainter& painter, const QRectF& band, const std::vector<float>& peaks, double gain, double firstSec,
    double pps, const QRectF& dirty, const QColor& colour)
{
    const double x0 = std::max(band.left(), 2 * std::floor(dirty.left() / 2));
    const double stop = std::min(dirty.right(), band.right());
    const auto count = qint64(peaks.size());
    for (double x = x0; x < stop; x += 2) {
        const double t = (x - band.left()) / pps + firstSec;
        const qint64 i0 = std::max<qint64>(0, qint64(t * 100));
        const qint64 i1 = std::min<qint64>(count, std::max<qint64>(i0 + 1, qint64((t + 2 / pps) * 100)));
        float largest = 0;
        for (qint64 i = i0; i < i1; ++i)
            largest = std::max(largest, peaks[size_t(i)]);
        const double peak = gain * largest;
        if (peak <= 0.004)
            continue;
        const double d = 20 * std::log10(peak);
        const double height = (band.height() - 3) * std::clamp((d + 48) / 48, 0.0, 1.0);
        painter.fillRect(QRectF(x, band.bottom() - height, 1.5, height), colour);
    }
}

void drawPill(QPainter& painter, const QString& text, QPointF at)
{
    const QFont font = monoDigits(10, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    roundedFill(painter, QRectF(at, QSizeF(size.width() + 10, size.height() + 2)), 4, grey(0, 0.55));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(at + QPointF(5, 1), size), Qt::AlignLeft | Qt::AlignTop, text);
}

double gainOf(double db)
{
    return db <= -60 ? 0 : std::pow(10.0, db / 20);
}

} // namespace

void CutTimeline::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dirty = event->rect();
    const QPalette& colours = palette();

    // The ruler.
    const double step = TimelineMath::rulerStep(pps);
    painter.setFont(monoDigits(10, QFont::Normal));
    const QFontMetricsF rulerMetrics(painter.font());
    for (int k = 0;; ++k) {
        const double t = k * step;
        if (t > span() + 0.001)
            break;
        const double x = t * pps + inset;
        if (x < dirty.left() - 60 || x > dirty.right() + 60)
            continue;
        painter.fillRect(QRectF(x, 16, 1, 6), LabelColor::quaternary(colours));
        painter.setPen(LabelColor::tertiary(colours));
        painter.drawText(QPointF(x + 3, 2 + rulerMetrics.ascent()), TimelineMath::rulerLabel(t, step));
    }

    // The lanes.
    const bool hasPhoto
        = std::any_of(extras.begin(), extras.end(), [](const CutExtra& e) { return e.kind == CutExtra::Kind::photo; });
    const bool hasSound
        = std::any_of(extras.begin(), extras.end(), [](const CutExtra& e) { return e.kind == CutExtra::Kind::audio; });
    const QRectF visible = visibleRect();
    const auto drawLane = [&](double y, bool empty, const QString& hint) {
        const QRectF lane(inset, y, std::max(width() - 2 * inset, 0.0), 34);
        roundedFill(painter, lane, 6, grey(0.5, 0.08));
        if (!empty)
            return;
        painter.setFont(PixelFont::make(11.5));
        const QFontMetricsF metrics(painter.font());
        painter.setPen(LabelColor::tertiary(colours));
        const double x = std::max(inset, visible.left() + inset) + 10;
        painter.drawText(QPointF(x, lane.center().y() - metrics.height() / 2 + metrics.ascent()), hint);
    };
    drawLane(26, !hasPhoto, QStringLiteral("Фото поверх видео — перетащите картинку сюда или нажмите «Фото»"));
    drawLane(148, !hasSound, QStringLiteral("Музыка или голос — перетащите файл сюда или нажмите «Звук»"));

    // The clips.
    for (int i = 0; i < clips.size(); ++i) {
        const QRectF r = clipRect(i);
        if (!r.intersects(dirty))
            continue;
        const CutClip& clip = clips[i];
        const bool hasStrip = clip.source >= 0 && clip.source < thumbs.size() && clip.source < spans.size();
        double tileWidth = 83.2;
        if (hasStrip) {
            for (const QImage& image : thumbs[clip.source]) {
                if (!image.isNull()) {
                    tileWidth = std::max(20.0, double(image.width()) / std::max(image.height(), 1) * 52);
                    break;
                }
            }
        }
        painter.save();
        QPainterPath shape;
        shape.addRoundedRect(r, 7, 7);
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.fillRect(r, Brand::tileHover());
        if (hasStrip && !thumbs[clip.source].isEmpty()) {
            const QList<QImage>& strip = thumbs[clip.source];
            const Span spanOf = spans[clip.source];
            const double spanLength = std::max(spanOf.end - spanOf.start, 0.001);
            // Whole pixels, without smoothing the edges: a seam blended with the ground would
            // come out differently in a small repaint (the playhead's) than in a whole one,
            // and leave thin lines behind.
            painter.setRenderHint(QPainter::Antialiasing, false);
            for (double x = r.left(); x < r.right(); x += tileWidth) {
                const double left = std::floor(x);
                const QRectF tile(left, r.top(), std::floor(x + tileWidth) - left, 52);
                if (!tile.intersects(dirty))
                    continue;
                const double t = (x - r.left() + tileWidth / 2) / pps + clip.start;
                const auto index = std::clamp(
                    qsizetype(strip.size() * (t - spanOf.start) / spanLength), qsizetype(0), strip.size() - 1);
                if (!strip[index].isNull())
                    painter.drawImage(tile, strip[index]);
            }
            painter.setRenderHint(QPainter::Antialiasing, true);
        }
        const QRectF band(r.left(), r.top() + 52, r.width(), 28);
        painter.fillRect(band, waveBand);
        if (clip.source >= 0 && clip.source < sources.size()) {
            const auto found = m_waves.constFind(sources[clip.source]);
            if (found != m_waves.constEnd())
                drawBars(painter, band, *found, gainOf(clip.db), clip.start, pps, dirty, waveBar);
        }
        drawVolume(painter, clip.db, band);
        painter.restore();
        const bool isSelected = m_selected == i;
        if (isSelected)
            roundedStroke(painter, r, 7, Brand::coral(), 2.5);
        else
            roundedStroke(painter, r, 7, grey(1, 0.35), 1);
        if (r.width() >= 16) {
            const QColor grip = isSelected ? Brand::coral() : grey(1, 0.85);
            roundedFill(painter, QRectF(r.left() + 3, r.top() + 15, 4, 22), 2, grip);
            roundedFill(painter, QRectF(r.right() - 7, r.top() + 15, 4, 22), 2, grip);
        }
        if (r.width() >= 66)
            drawPill(painter, TimelineMath::lengthText(clip.length()), QPointF(r.left() + 12, r.top() + 32));
    }

    // The extras, later ones over earlier ones.
    for (int i = 0; i < extras.size(); ++i) {
        const QRectF r = extraRect(i);
        if (!r.intersects(dirty))
            continue;
        const CutExtra& extra = extras[i];
        painter.save();
        QPainterPath shape;
        shape.addRoundedRect(r, 6, 6);
        painter.setClipPath(shape, Qt::IntersectClip);
        if (extra.kind == CutExtra::Kind::audio) {
            painter.fillRect(r, soundBackground);
            const auto found = m_waves.constFind(extra.url);
            if (found != m_waves.constEnd())
                drawBars(painter, r, *found, gainOf(extra.db), extra.start, pps, dirty, soundBar);
            drawVolume(painter, extra.db, r);
        } else {
            painter.fillRect(r, photoBackground);
            const auto found = m_images.constFind(extra.url);
            if (found != m_images.constEnd() && !found->isNull()) {
                const double tileWidth = std::max(20.0,
                    found->height() < 1 ? double(found->width()) * r.height()
                                        : double(found->width()) * r.height() / found->height());
                painter.setOpacity(0.9);
                for (double x = r.left(); x < r.right(); x += tileWidth) {
                    const QRectF tile(x, r.top(), tileWidth, r.height());
                    if (tile.intersects(dirty))
                        painter.drawImage(tile, *found);
                }
                painter.setOpacity(1);
            }
        }
        painter.restore();
        const bool isSelected = m_selectedExtra == i;
        if (isSelected)
            roundedStroke(painter, r, 6, Brand::coral(), 2.5);
        else
            roundedStroke(painter, r, 6, grey(1, 0.35), 1);
        if (r.width() >= 16) {
            const QColor grip = isSelected ? Brand::coral() : grey(1, 0.85);
            roundedFill(painter, QRectF(r.left() + 3, r.center().y() - 8, 3, 16), 1.5, grip);
            roundedFill(painter, QRectF(r.right() - 6, r.center().y() - 8, 3, 16), 1.5, grip);
        }
        if (r.width() >= 60) {
            painter.save();
            painter.setClipRect(r.adjusted(10, 0, -10, 0), Qt::IntersectClip);
            drawPill(painter, QFileInfo(extra.url).completeBaseName(), QPointF(r.left() + 10, r.top() + 3));
            painter.restore();
        }
    }

    // The value bubble.
    if (m_bubble) {
        const QFont font = monoDigits(14, QFont::Bold);
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(m_bubble->text), metrics.height());
        QRectF box(m_bubble->point.x() - size.width() / 2 - 10, m_bubble->point.y() - size.height() - 18,
            size.width() + 20, size.height() + 8);
        double x = std::min(box.left(), visible.right() - box.width() - 2);
        x = std::max(x, visible.left() + 2);
        box.moveLeft(x);
        box.moveTop(std::max(box.top(), 2.0));
        roundedFill(painter, box, 7, grey(0.08, 0.92));
        roundedStroke(painter, box, 7, grey(1, 0.25), 1);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(box.topLeft() + QPointF(10, 4), size), Qt::AlignLeft | Qt::AlignTop, m_bubble->text);
    }
}
