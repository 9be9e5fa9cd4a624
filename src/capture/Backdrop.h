#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <utility>

class QPainter;

// The seven named two-colour gradients that can stand behind a window shot or a marked-up
// shot instead of the wallpaper. Indices count from 1, in table order; the index is stored
// ("shot.backdrop", a canvas's backdrop), so the order never changes.
namespace Backdrop {

struct Preset {
    QString name;
    QColor start; // at the visual top-left
    QColor end;   // at the visual bottom-right
};

// The seven presets, index 1 first.
const QList<Preset>& presets();

// (name, index) for indices 1 to 7, in table order.
QList<std::pair<QString, int>> menu();

// Fills `rect` (in the painter's coordinates) with gradient `index`: the start colour at the
// corner that shows top-left on the device and the end colour at the one that shows
// bottom-right, the colour changing along the 45° diagonal, so that every line of one colour
// runs from bottom-left to top-right at 45° whatever the rectangle's proportions. Draws
// nothing for an index outside 1 to 7.
void fill(QPainter& painter, const QRectF& rect, int index);

} // namespace Backdrop
