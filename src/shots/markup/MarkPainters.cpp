#include "shots/markup/MarkPainters.h"

#include "shots/markup/ColorNames.h"
#include "shots/markup/MarkMetrics.h"
#include "shots/markup/StrokeGeometry.h"
#include "shots/markup/Upright.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace MarkPainters {

namespace {

QPen strokePen(const QColor& color, qreal width, Qt::PenCapStyle cap)
{
    return QPen(color, width, Qt::SolidLine, cap, Qt::RoundJoin);
}

// The rectangle grown outwards to whole pixels.
QRectF integral(const QRectF& rect)
{
    if (rect.isEmpty())
        return {};
    const qreal left = std::floor(rect.left()), top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

void fillHead(QPainter& painter, QPointF p1, QPointF tip, QPointF p2)
{
    QPainterPath head;
    head.moveTo(p1);
    head.lineTo(tip);
    head.lineTo(p2);
    head.closeSubpath();
    painter.fillPath(head, painter.brush());
}

} // namespace

void drawArrow(QPainter& painter, const Annotation& mark, qreal width)
{
    const auto shape = StrokeGeometry::arrowShape(mark.from, mark.to, width, mark.style);
    if (!shape)
        return;
    const QColor color = painter.brush().color();
    painter.setPen(strokePen(color, width, Qt::RoundCap));
    painter.drawLine(shape->shaftStart, shape->shaftEnd);
    if (shape->isOpenHead) {
        painter.setBrush(Qt::NoBrush);
        const QPointF head[] = {shape->p1, shape->tip, shape->p2};
        painter.drawPolyline(head, 3);
        painter.setBrush(color);
    } else {
        fillHead(painter, shape->p1, shape->tip, shape->p2);
    }
    if (shape->hasTailHead)
        fillHead(painter, shape->tailP1, shape->tailTip, shape->tailP2);
}

void drawText(QPainter& painter, const Annotation& mark, qreal size)
{
    if (mark.text.isEmpty())
        return;
    painter.setPen(mark.color);
    // `from` is the top-left corner of the text.
    Upright::drawText(painter, mark.from, mark.text, MarkMetrics::font(size, MarkMetrics::Face::semibold));
}

void drawCounter(QPainter& painter, const Annotation& mark, qreal size, bool withNumber)
{
    const qreal r = 0.8 * size;
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(mark.from, r, r);
    if (!withNumber || mark.text.isEmpty())
        return;
    const QSizeF measured = MarkMetrics::textSize(mark.text, size, MarkMetrics::Face::bold);
    painter.setPen(ColorNames::contrast(mark.color));
    const QPointF topLeft(mark.from.x() - measured.width() / 2, mark.from.y() + measured.height() / 2);
    Upright::drawText(painter, topLeft, mark.text, MarkMetrics::font(size, MarkMetrics::Face::bold));
}

void drawPen(QPainter& painter, const QList<QPointF>& points, qreal width, Qt::PenCapStyle cap, bool isSmooth)
{
    const QList<QPointF> stroke = isSmooth ? StrokeGeometry::averaged(points) : points;
    const QPainterPath path = StrokeGeometry::strokePath(stroke, isSmooth);
    if (path.isEmpty())
        return;
    painter.strokePath(path, strokePen(painter.pen().color(), width, cap));
}

int mosaicBlock(QSizeF imageSize)
{
    return static_cast<int>(std::lround(std::max(std::min(imageSize.width(), imageSize.height()) / 70.0, 8.0)));
}

void drawPixelate(QPainter& painter, const Annotation& mark, const QImage* source, QSizeF imageSize)
{
    const QRectF area = integral(mark.rect().intersected(QRectF(QPointF(0, 0), imageSize)));
    if (!source || source->isNull() || area.width() < 2 || area.height() < 2)
        return;
    // Rows of the bitmap run from the top.
    const QRect cut(static_cast<int>(area.x()), static_cast<int>(imageSize.height() - area.bottom()),
        static_cast<int>(area.width()), static_cast<int>(area.height()));
    const QImage piece = source->copy(cut);
    if (piece.isNull())
        return;
    const int block = mosaicBlock(imageSize);
    const int columns = std::max(static_cast<int>(std::ceil(area.width() / block)), 1);
    const int rows = std::max(static_cast<int>(std::ceil(area.height() / block)), 1);
    // Letting the scaler average the cut-out down to one pixel per block avoids per-pixel work.
    const QImage blocks = piece.scaled(columns, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (blocks.isNull())
        return;
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRectF target(area.left(), area.bottom() - rows * block, columns * block, rows * block);
    Upright::drawImage(painter, target, blocks);
    painter.restore();
}

void drawSpotlight(QPainter& painter, const QList<QRectF>& holes, const QRectF& over, qreal width)
{
    QPaintDevice* device = painter.device();
    if (!device || over.isEmpty())
        return;
    // The darkening is its own layer: clearing holes straight into the device would clear the
    // picture under them too.
    const QTransform toDevice = painter.deviceTransform();
    const QTransform base = painter.worldTransform().inverted() * toDevice;
    const QRectF deviceArea = base.mapRect(QRectF(0, 0, device->width(), device->height()));
    const QRect layerArea = toDevice.mapRect(over).intersected(deviceArea).toAlignedRect();
    if (layerArea.isEmpty())
        return;
    QImage layer(layerArea.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing, true);
        layerPainter.setTransform(toDevice * QTransform::fromTranslate(-layerArea.x(), -layerArea.y()));
        layerPainter.fillRect(over, QColor(0, 0, 0, 128));
        QPainterPath cut;
        cut.setFillRule(Qt::WindingFill);
        for (const QRectF& hole : holes) {
            // A hole smaller than its corners (one being dragged out starts at zero size)
            // gets corners of half its smaller side.
            const qreal radius = std::min(3 * width, std::min(hole.width(), hole.height()) / 2);
            cut.addRoundedRect(hole, radius, radius);
        }
        layerPainter.setCompositionMode(QPainter::CompositionMode_Clear);
        layerPainter.fillPath(cut, Qt::black);
    }
    painter.save();
    painter.setWorldTransform(base.inverted());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF(layerArea.topLeft()), layer);
    painter.restore();
}

} // namespace MarkPainters
