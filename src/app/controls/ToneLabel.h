#pragma once

#include "app/look/LabelColor.h"

#include <QLabel>

// A plain-text label in one of the four text tones, re-coloured whenever the palette around
// it changes (light and dark mode). Not selectable.
class ToneLabel : public QLabel {
    Q_OBJECT
public:
    ToneLabel(const QString& text, LabelColor::Tone tone, const QFont& font, QWidget* parent = nullptr);

    LabelColor::Tone tone() const { return m_tone; }
    void setTone(LabelColor::Tone tone);
    // The colour the text is drawn in now.
    QColor textColour() const { return palette().color(QPalette::WindowText); }

    // A wrapping label wants the width of its text on one line, up to its maximum width,
    // and the height of the text wrapped at that width (QLabel's own guess makes short
    // texts narrow and tall).
    QSize sizeHint() const override;
    // Layouts ask with the width they have to give, which may exceed the maximum width; the
    // label is never wider than that, so its text wraps at the narrower width.
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    LabelColor::Tone m_tone;
};
