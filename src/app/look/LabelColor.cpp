#include "app/look/LabelColor.h"

#include "platform/Appearance.h"

namespace LabelColor {

QColor of(Tone tone, const QPalette& palette)
{
    const bool dark = Appearance::isDark(Appearance::of(palette));
    // Text on a dark background needs a little more strength at the same tone.
    float alpha = 1;
    switch (tone) {
    case Tone::primary:
        alpha = 0.85f;
        break;
    case Tone::secondary:
        alpha = dark ? 0.55f : 0.5f;
        break;
    case Tone::tertiary:
        alpha = dark ? 0.25f : 0.26f;
        break;
    case Tone::quaternary:
        alpha = 0.1f;
        break;
    }
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(alpha);
    return colour;
}

} // namespace LabelColor
