#include "shots/markup/AnnotationRenderer.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "shots/markup/MarkMetrics.h"
#include "shots/markup/MarkPainters.h"
#include "shots/markup/ShadowCache.h"
#include "shots/markup/SoftShadow.h"
#include "shots/markup/StrokeGeometry.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace AnnotationRenderer {

namespace {

QRectF pointsRect(const QList<QPointF>& points)
{
    if (points.isEmpty())
        return {};
    qreal left = points.first().x(), right = left, bottom = points.first().y(), top = bottom;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        bottom = std::min(bottom, p.y());
        top = std::max(top, p.y());
    }
    return QRectF(left, bottom, right - left, top - bottom);
}

bool strokeHit(const QList<QPointF>& points, QPointF p, qreal reach)
{
    for (qsizetype i = 1; i < points.size(); ++i) {
        if (StrokeGeometry::distance(p, points[i - 1], points[i]) <= reach)
            return true;
    }
    return false;
}

// `forShadow` leaves out what casts no shadow (a counter's number).
void paintMark(QPainter& painter, const Annotation& mark, QSizeF imageSize, const RenderStyle& style, bool forShadow)
{
    const qreal lw = MarkMetrics::lineWidth(imageSize, mark.weight);
    const qreal typeSize = MarkMetrics::typeSize(imageSize, mark.weight);
    painter.setPen(QPen(mark.color, lw));
    painter.setBrush(mark.color);
    switch (mark.tool) {
    case Tool::rect:
        painter.setPen(QPen(mark.color, lw, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(mark.rect());
        break;
    case Tool::filled:
        painter.fillRect(mark.rect(), mark.color);
        break;
    case Tool::ellipse:
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(mark.rect());
        break;
    case Tool::line:
        painter.setPen(QPen(mark.color, lw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(mark.from, mark.to);
        break;
    case Tool::arrow:
        MarkPainters::drawArrow(painter, mark, lw);
        break;
    case Tool::text:
        MarkPainters::drawText(painter, mark, typeSize);
        break;
    case Tool::counter:
        MarkPainters::drawCounter(painter, mark, typeSize, !forShadow);
        break;
    case Tool::pen:
        MarkPainters::drawPen(painter, mark.points, lw, Qt::RoundCap, style.isSmooth);
        break;
    case Tool::marker: {
        // Multiply lets the text under a highlighter show through at full strength.
        if (painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::BlendModes))
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        QColor ink = mark.color;
        ink.setAlphaF(0.4f);
        painter.setPen(ink);
        MarkPainters::drawPen(painter, mark.points, 6 * lw, Qt::FlatCap, style.isSmooth);
        break;
    }
    case Tool::crop:
    case Tool::select:
    case Tool::pixelate:
    case Tool::spotlight:
        break;
    }
}

} // namespace

RenderStyle RenderStyle::fromPrefs()
{
    const PrefStore& prefs = PrefStore::shared();
    return {prefs.boolValue(PrefKey::annShadow), prefs.boolValue(PrefKey::annSmooth)};
}

void draw(QPainter& painter, const QList<Annotation>& marks, QSizeF imageSize, const QImage* source,
    std::optional<QRectF> canvas, const RenderStyle& style)
{
    const qreal u = MarkMetrics::unit(imageSize);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const Annotation& mark : marks) {
        if (mark.tool == Tool::pixelate)
            MarkPainters::drawPixelate(painter, mark, source, imageSize);
    }
    QList<QRectF> holes;
    for (const Annotation& mark : marks) {
        if (mark.tool == Tool::spotlight)
            holes.append(mark.rect());
    }
    if (!holes.isEmpty())
        MarkPainters::drawSpotlight(painter, holes, canvas.value_or(QRectF(QPointF(0, 0), imageSize)), u);

    for (const Annotation& mark : marks) {
        if (mark.tool == Tool::crop || mark.tool == Tool::select || mark.tool == Tool::pixelate
            || mark.tool == Tool::spotlight)
            continue;
        painter.save();
        if (style.isShadowOn && mark.tool != Tool::marker) {
            const auto make = [&] {
                return SoftShadow::make(painter, bounds(mark, imageSize), 2 * u, QPointF(0, -u), QColor(0, 0, 0, 102),
                    [&](QPainter& shadowPainter) { paintMark(shadowPainter, mark, imageSize, style, true); });
            };
            if (style.shadows) {
                ShadowCache::Key key = ShadowCache::keyFor(painter, mark, imageSize, style.isSmooth);
                const SoftShadow::Sprite* kept = style.shadows->find(key);
                if (!kept) {
                    style.shadows->store(key, make());
                    kept = style.shadows->find(key);
                }
                SoftShadow::draw(painter, *kept);
            } else {
                SoftShadow::draw(painter, make());
            }
        }
        paintMark(painter, mark, imageSize, style, false);
        painter.restore();
    }
    painter.restore();
}

void draw(QPainter& painter, const QList<Annotation>& marks, QSizeF imageSize, const QImage* source,
    std::optional<QRectF> canvas)
{
    draw(painter, marks, imageSize, source, canvas, RenderStyle::fromPrefs());
}

QRectF bounds(const Annotation& mark, QSizeF imageSize)
{
    const qreal lw = MarkMetrics::lineWidth(imageSize, mark.weight);
    const auto grown = [](const QRectF& rect, qreal margin) { return rect.adjusted(-margin, -margin, margin, margin); };
    switch (mark.tool) {
    case Tool::crop:
    case Tool::select:
    case Tool::rect:
    case Tool::filled:
    case Tool::ellipse:
    case Tool::pixelate:
    case Tool::spotlight:
        return grown(mark.rect(), lw);
    case Tool::line:
        return grown(mark.rect(), 2 * lw);
    case Tool::arrow:
        return grown(mark.rect(), 7 * lw);
    case Tool::text: {
        const QSizeF size = MarkMetrics::textSize(
            mark.text, MarkMetrics::typeSize(imageSize, mark.weight), MarkMetrics::Face::semibold);
        return grown(QRectF(mark.from.x(), mark.from.y() - size.height(), size.width(), size.height()), lw);
    }
    case Tool::counter: {
        const qreal half = 0.8 * MarkMetrics::typeSize(imageSize, mark.weight);
        return grown(QRectF(mark.from.x() - half, mark.from.y() - half, 2 * half, 2 * half), lw);
    }
    case Tool::pen:
        return mark.points.isEmpty() ? QRectF() : grown(pointsRect(mark.points), 2 * lw);
    case Tool::marker:
        return mark.points.isEmpty() ? QRectF() : grown(pointsRect(mark.points), 4 * lw);
    }
    return {};
}

bool hit(const Annotation& mark, QPointF point, QSizeF imageSize, qreal slop)
{
    const qreal lw = MarkMetrics::lineWidth(imageSize, mark.weight);
    switch (mark.tool) {
    case Tool::rect:
    case Tool::ellipse: {
        // Only a band along the outline hits, for the oval too.
        const QRectF outer = mark.rect().adjusted(-slop, -slop, slop, slop);
        const QRectF inner = mark.rect().adjusted(2 * slop, 2 * slop, -2 * slop, -2 * slop);
        const bool hasInner = inner.width() > 0 && inner.height() > 0;
        return outer.contains(point) && !(hasInner && inner.contains(point));
    }
    case Tool::line:
    case Tool::arrow:
        return StrokeGeometry::distance(point, mark.from, mark.to) <= lw + slop;
    case Tool::pen:
        return strokeHit(mark.points, point, lw + slop);
    case Tool::marker:
        return strokeHit(mark.points, point, 3 * lw + slop);
    default: {
        const QRectF area = bounds(mark, imageSize);
        return !area.isNull() && area.adjusted(-slop, -slop, slop, slop).contains(point);
    }
    }
}

} // namespace AnnotationRenderer
