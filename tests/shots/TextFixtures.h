#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <algorithm>

#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

// Pictures the recognition tests read, drawn at test time. Header-only: both test programs of
// this folder use them.
namespace TextFixtures {

enum class Code { Qr, Ean13 };

// `lines` in DejaVu Sans at `pixelSize`, one under the other with a blank margin, dark on
// light unless the colours say otherwise.
inline QImage lines(
    const QStringList& lines, int pixelSize, QColor ink = QColor(20, 20, 20), QColor paper = QColor(250, 250, 250))
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    const int margin = pixelSize * 2;
    const int lineHeight = metrics.height() * 3 / 2;
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    QImage image(width + 2 * margin, int(lines.size()) * lineHeight + 2 * margin, QImage::Format_RGB32);
    image.fill(paper);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(ink);
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(margin, margin + int(i) * lineHeight + metrics.ascent(), lines.at(i));
    return image;
}

// A barcode of `payload` drawn by ZXing's writer at about `width` × `height` pixels, with a
// quiet zone around it.
inline QImage code(Code kind, const QString& payload, int width, int height)
{
    const auto format = kind == Code::Qr ? ZXing::BarcodeFormat::QRCode : ZXing::BarcodeFormat::EAN13;
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(format)
                                        .setMargin(10)
                                        .setEncoding(ZXing::CharacterSet::UTF8)
                                        .encode(payload.toStdString(), width, height);
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < matrix.width(); ++x)
            row[x] = matrix.get(x, y) ? 0 : 255;
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

// `inner` drawn over a copy of `page` with its top-left corner at `at`.
inline QImage placed(const QImage& page, const QImage& inner, QPoint at)
{
    QImage result = page.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&result);
    painter.drawImage(at, inner);
    return result;
}

} // namespace TextFixtures
