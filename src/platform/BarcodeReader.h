#pragma once

#include <QImage>
#include <QStringList>

// Finds barcodes and 2-D codes (QR, Data Matrix, EAN, Code 128 and every other symbology the
// installed reader knows, ZXing-cpp) in a still image. Stateless and thread-safe; blocks.
namespace BarcodeReader {

// The text payloads of the codes found, in the order the reader found them, repeats included.
// Codes whose content is binary data rather than text are left out; a null image gives none.
QStringList payloads(const QImage& image);

} // namespace BarcodeReader
