#include "settings/AccountBox.h"

#include "app/look/Brand.h"
#include "app/look/LabelColor.h"
#include "app/look/PixelFont.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr double kCircle = 34;
constexpr double kCircleLeft = 6;

QFont nameFont()
{
    return PixelFont::make(13, QFont::DemiBold);
}

} // namespace

AccountBox::AccountBox(QWidget* parent)
    : HoverControl(parent)
{
    setAccessibleName(QStringLiteral("Облако Quobix"));
    setFixedHeight(42);
    show(QString());
}

void AccountBox::show(const QString& email)
{
    m_name = email.isEmpty() ? QStringLiteral("Войти") : email;
    m_badge = email.isEmpty() ? QStringLiteral("→") : email.left(1).toUpper();
    update();
}

QRectF AccountBox::nameRect() const
{
    const double left = kCircleLeft + kCircle + 9;
    return {left, 0, std::max(0.0, width() - left - 4), height() / 2.0 + 1};
}

QString AccountBox::shownName() const
{
    return QFontMetricsF(nameFont()).elidedText(m_name, Qt::ElideMiddle, nameRect().width());
}

void AccountBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(kCircleLeft, (height() - kCircle) / 2, kCircle, kCircle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::coral());
    painter.drawEllipse(circle);
    painter.setPen(Qt::white);
    painter.setFont(PixelFont::make(15, QFont::DemiBold));
    painter.drawText(circle, Qt::AlignCenter, m_badge);

    const QRectF name = nameRect();
    painter.setFont(nameFont());
    painter.setPen(LabelColor::primary(palette()));
    painter.drawText(name, Qt::AlignLeft | Qt::AlignBottom, shownName());
    painter.setFont(PixelFont::make(11));
    painter.setPen(LabelColor::secondary(palette()));
    painter.drawText(QRectF(name.left(), height() / 2.0 + 1, name.width(), height() / 2.0 - 1),
        Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Облако Quobix"));
}
