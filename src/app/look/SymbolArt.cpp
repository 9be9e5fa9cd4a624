#include "app/look/SymbolArt.h"

#include "app/look/SymbolIcon.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QtMath>

namespace {

// The drawings are small and few; each is read from the resources once.
QByteArray source(const QString& name)
{
    static QHash<QString, QByteArray> cache;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    QByteArray data;
    // exists() also makes sure the icon set is registered.
    if (SymbolIcon::exists(name)) {
        QFile file(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
        if (file.open(QIODevice::ReadOnly))
            data = file.readAll();
    }
    cache.insert(name, data);
    return data;
}

QByteArray reweighted(const QByteArray& svg, double weight)
{
    if (qFuzzyCompare(weight, 1.0))
        return svg;
    static const QRegularExpression width(QStringLiteral("stroke-width=\"([0-9.]+)\""));
    QString text = QString::fromUtf8(svg);
    QString result;
    qsizetype last = 0;
    for (auto it = width.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += QStringLiteral("stroke-width=\"%1\"").arg(match.captured(1).toDouble() * weight);
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result.toUtf8();
}

} // namespace

namespace SymbolArt {

bool draw(QPainter& painter, const QString& name, const QRectF& box, const QColor& ink, double weight)
{
    const QByteArray svg = source(name);
    if (svg.isEmpty())
        return false;
    // The drawings are black line art; the control decides their colour. Alpha goes through
    // the painter, since an SVG colour name carries none.
    QByteArray tinted = reweighted(svg, weight);
    QColor opaque = ink;
    opaque.setAlpha(255);
    tinted.replace("#000", opaque.name().toLatin1());
    QSvgRenderer renderer(tinted);
    if (!renderer.isValid())
        return false;
    if (ink.alpha() == 255) {
        renderer.render(&painter, box);
        return true;
    }
    // Drawn opaque first and then blended as a whole, so crossing lines do not add up.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image(QSize(qCeil(box.width() * ratio), qCeil(box.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter offscreen(&image);
        offscreen.setRenderHint(QPainter::Antialiasing);
        renderer.render(&offscreen, QRectF(QPointF(), box.size()));
    }
    painter.save();
    painter.setOpacity(painter.opacity() * ink.alphaF());
    painter.drawImage(box.topLeft(), image);
    painter.restore();
    return true;
}

} // namespace SymbolArt
