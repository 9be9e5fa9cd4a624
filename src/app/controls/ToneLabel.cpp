/*
 * Colours a label by applying a tone to the text colour around it, and sizes wrapping text by its
 * longest line. The constructor, setTone and palette or parent changes all lead to restyle, which
 * writes the result into the label's own palette.
 */
#include "app/controls/ToneLabel.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

ToneLabel::ToneLabel(const QString& text, LabelColor::Tone tone, const QFont& font, QWidget* parent)
    : QLabel(parent)
    , m_tone(tone)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    setTextInteractionFlags(Qt::NoTextInteraction);
    restyle();
}

void ToneLabel::setTone(LabelColor::Tone tone)
{
    m_tone = tone;
    restyle();
}

void ToneLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new parent counts too, because restyle reads the parent's palette.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        restyle();
}

void ToneLabel::restyle()
{
    // The tone is taken from the surroundings' text colour, not from this label's own
    // palette, which already holds the toned colour.
    const QPalette around = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    const QColor colour = LabelColor::of(m_tone, around);
    // setPalette below triggers another PaletteChange, which comes back here through changeEvent;
    // leaving when the colour already matches ends that round.
    if (palette().color(QPalette::WindowText) == colour)
        return;
    QPalette own = palette();
    own.setColor(QPalette::WindowText, colour);
    setPalette(own);
}

QSize ToneLabel::sizeHint() const
{
    if (!wordWrap())
        return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    const int extra = margins.left() + margins.right() + 2 * margin();
    int natural = 0;
    // Explicit line breaks are kept, so the longest line decides: lines of 80.2 and 120.4 give
    // 121. With no margins and a maximum width of 100, the label then asks for 100 and the height
    // of the text wrapped there.
    for (const QString& line : text().split(QLatin1Char('\n')))
        natural = std::max(natural, static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(line))));
    const int width = std::min(maximumWidth(), natural + extra);
    return QSize(width, heightForWidth(width));
}

int ToneLabel::heightForWidth(int width) const
{
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
}
