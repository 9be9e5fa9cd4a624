/*
 * Copies the application font, then sets its weight and a rounded pixel size of at least 1.
 */
#include "app/look/PixelFont.h"

#include <QApplication>

#include <cmath>

namespace PixelFont {

QFont make(double pixels, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setWeight(weight);
    return font;
}

} // namespace PixelFont
