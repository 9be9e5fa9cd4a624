#include "app/controls/Keycap.h"

#include "platform/Appearance.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

Keycap::Keycap(const QString& text, QWidget* parent)
    : QWidget(parent)
    , label(new QLabel(text, this))
{
    QFont font = label->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);

    auto* layout = new QHBoxLayout(this);
    // The label sits half a pixel below the centre; a one-pixel top margin over the 20-pixel
    // cap and the shadow row below give that on whole pixels.
    layout->setContentsMargins(5, 1, 5, 1);
    layout->setSpacing(0);
    layout->addWidget(label, 0, Qt::AlignCenter);
    setFixedHeight(capHeight + 1);
    setMinimumWidth(20);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateLayer();
}

void Keycap::updateLayer()
{
    dark = Appearance::isDark(Appearance::of(palette()));
    QPalette labelPalette = label->palette();
    // The secondary label colour: the text colour, subdued.
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(dark ? 0.55f : 0.5f);
    labelPalette.setColor(QPalette::WindowText, secondary);
    label->setPalette(labelPalette);
    update();
}

void Keycap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cap(0.5, 0.5, width() - 1.0, capHeight - 1.0);
    QPainterPath shape;
    shape.addRoundedRect(cap, 5, 5);
    if (!dark) {
        // The shadow: the cap's own shape one pixel lower, seen only under its lower edge.
        painter.fillPath(shape.translated(0, 1), QColor::fromRgbF(0, 0, 0, 0.12f));
    }
    painter.fillPath(shape, dark ? QColor::fromRgbF(1, 1, 1, 0.1f) : QColor(Qt::white));
    painter.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor::fromRgbF(0, 0, 0, 0.12f), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void Keycap::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateLayer();
}

QWidget* Keycap::row(const QStringList& texts, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    for (const QString& text : texts)
        layout->addWidget(new Keycap(text, row));
    return row;
}
