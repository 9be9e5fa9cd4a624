#pragma once

#include <QColor>
#include <QList>
#include <QString>

// The fourteen named colours of the mark-up editor and the nearest-name lookup.
namespace ColorNames {

struct Named {
    QString name;
    QColor color; // sRGB
};

// The table, in its fixed order (earlier rows win ties).
const QList<Named>& table();

// The name of the table colour nearest to `color` in sRGB (squared distance of r, g, b);
// empty for an invalid colour.
QString name(const QColor& color);

// Black or white, whichever reads on `color`: black when its luma (0.299 r + 0.587 g +
// 0.114 b, sRGB) is above 0.65; white otherwise and for an invalid colour.
QColor contrast(const QColor& color);

} // namespace ColorNames
