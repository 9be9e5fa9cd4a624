#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// Symbols of the application's icon set (the same drawings as SymbolIcon) painted straight
// into a control in one colour, at any size. `weight` scales the line width of the drawing:
// 1 is the set's own, above 1 bolder.
namespace SymbolArt {

// False, drawing nothing, for a name the set does not have.
bool draw(QPainter& painter, const QString& name, const QRectF& box, const QColor& ink, double weight = 1);

} // namespace SymbolArt
