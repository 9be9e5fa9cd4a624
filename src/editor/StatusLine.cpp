#include "editor/StatusLine.h"

#include "app/look/LabelColor.h"
#include "app/look/PixelFont.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

StatusLine::StatusLine(QWidget* parent)
    : QWidget(parent)
{
    setFont(PixelFont::make(12.5));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void StatusLine::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(text);
    update();
}

QStringList StatusLine::shownLines() const
{
    const QFontMetricsF metrics(font());
    const double room = std::max(width(), 1);
    if (m_text.isEmpty() || metrics.horizontalAdvance(m_text) <= room)
        return {m_text};
    // The first line ends at the last space that lets it fit; the rest goes below.
    qsizetype cut = -1;
    for (qsizetype space = m_text.indexOf(u' '); space > 0; space = m_text.indexOf(u' ', space + 1)) {
        if (metrics.horizontalAdvance(m_text.left(space)) > room)
            break;
        cut = space;
    }
    if (cut <= 0)
        return {metrics.elidedText(m_text, Qt::ElideMiddle, room)};
    const QString rest = m_text.mid(cut + 1);
    return {m_text.left(cut), metrics.elidedText(rest, Qt::ElideMiddle, room)};
}

QSize StatusLine::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {0, int(std::ceil(metrics.lineSpacing() * 2))};
}

QSize StatusLine::minimumSizeHint() const
{
    return sizeHint();
}

void StatusLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(LabelColor::secondary(palette()));
    const QStringList lines = shownLines();
    const QFontMetricsF metrics(font());
    const double lineHeight = metrics.lineSpacing();
    double y = (height() - lineHeight * double(lines.size())) / 2 + metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(QPointF(0, y), line);
        y += lineHeight;
    }
}
