#include "app/controls/HintPill.h"

#include "app/look/PixelFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QFont pillFont()
{
    return PixelFont::make(12.5, QFont::Medium);
}

} // namespace

HintPill::HintPill(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(sizeHint());
}

QSize HintPill::sizeHint() const
{
    const QFontMetricsF metrics(pillFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))) + 28, int(std::ceil(metrics.height())) + 14);
}

void HintPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(pill, QColor(0, 0, 0, qRound(0.72 * 255)));
    painter.setFont(pillFont());
    painter.setPen(Qt::white);
    painter.drawText(box.adjusted(14, 7, -14, -7), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
