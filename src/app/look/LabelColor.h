#pragma once

#include <QColor>
#include <QPalette>

// The four tones of text the controls use, from strongest to faintest, taken from the text
// colour of a palette so they follow light and dark mode: the label itself, secondary text
// (notes, a field's prompt), tertiary text (a dimmed title, an off switch's track) and
// quaternary text (a dimmed note).
namespace LabelColor {

enum class Tone { primary, secondary, tertiary, quaternary };

QColor of(Tone tone, const QPalette& palette);

inline QColor primary(const QPalette& palette)
{
    return of(Tone::primary, palette);
}
inline QColor secondary(const QPalette& palette)
{
    return of(Tone::secondary, palette);
}
inline QColor tertiary(const QPalette& palette)
{
    return of(Tone::tertiary, palette);
}
inline QColor quaternary(const QPalette& palette)
{
    return of(Tone::quaternary, palette);
}

} // namespace LabelColor
