#pragma once

#include "platform/Appearance.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// The look every window shares: the accent colours, the greys that follow light and dark
// mode, and the three images drawn in code (the application mark, the tray icon and the
// recording pill). Sizes are in points (logical pixels). Main thread only.
namespace Brand {

// The accent, the accent under the pointer, and the tint behind a chosen item.
QColor coral();
QColor coralDeep();
QColor coralSoft();

// Resting fill of a tile or button, fill under the pointer, and 1-pt borders. Resolved
// against an appearance each time they are asked for; paint code asks at paint time so a
// switch between light and dark mode shows at the next repaint.
QColor tile(Appearance::Kind appearance = Appearance::current());
QColor tileHover(Appearance::Kind appearance = Appearance::current());
QColor hairline(Appearance::Kind appearance = Appearance::current());

// The application mark: a coral rounded square with a gloss and a white ring, drawn into a
// side × side square at the painter's origin.
void drawMark(QPainter& painter, double side);
QIcon mark();
QImage mark(double side, double devicePixelRatio = 1);

// The 18 × 18 tray icon: a rounded square around a ring, drawn in `ink` (the tray has no
// tinting of its own, so the caller chooses black or white for the tray's background).
QIcon statusIcon(const QColor& ink);

// The tray's image while recording: a coral pill with a white stop mark and, when a text is
// given, the running time after it. 24 × 18 without a text, ceil(text width) + 30 wide with
// one (also an empty one).
QFont pillFont();
QSizeF recordingPillSize(const std::optional<QString>& text);
QImage recordingPill(const std::optional<QString>& text, double devicePixelRatio = 1);

} // namespace Brand
