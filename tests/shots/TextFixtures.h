#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

// Pictures the recognition tests read, drawn at test time.
namespace TextFixtures {

// `lines` in DejaVu Sans at `pixelSize`, one under the other with a blank margin, dark on
// light unless the colours say otherwise.
QImage lines(
    const QStringList& lines, int pixelSize, QColor ink = QColor(20, 20, 20), QColor paper = QColor(250, 250, 250));

enum class Code { Qr, Ean13 };
// A barcode of `payload` drawn by ZXing's writer at about `width` × `height` pixels, with a
// quiet zone around it.
QImage code(Code kind, const QString& payload, int width, int height);

// `inner` drawn over a copy of `page` with its top-left corner at `at`.
QImage placed(const QImage& page, const QImage& inner, QPoint at);

} // namespace TextFixtures
