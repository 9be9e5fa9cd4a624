#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QStringList>

#include <optional>

namespace tesseract {
class TessBaseAPI;
}

// Reads the lines of a big picture on several processors at once. The page's layout is found
// once by the caller's engine; then every line is read on its own, by the caller and by helper
// threads, each with an engine of its own that stays loaded for the next picture while its
// thread lives (a helper thread ends after a minute without work, and its engine with it).
// A picture is read line by line only when it is big and has lines enough; otherwise the
// caller reads it whole as before.
namespace TesseractLinePool {

// The text lines of the page layout `api` found for the picture it holds (after SetImage),
// top to bottom in reading order, each a rectangle in the picture's pixels.
QList<QRect> lineBoxes(tesseract::TessBaseAPI& api);

// Whether `pixels` is big enough to be read line by line, and there are helpers to do it.
bool bigEnough(const QImage& pixels);
// A page with fewer lines is read whole even when big.
inline constexpr qsizetype leastLines = 6;

// Reads every box of `boxes` in `pixels` (24-bit RGB) with the languages `codes`, using `api`
// (which keeps its models; its page mode is restored) and the helper threads. The lines in the
// order of the boxes, blank ones left out; none when an engine cannot be loaded or fails.
std::optional<QStringList> read(
    tesseract::TessBaseAPI& api, const QImage& pixels, const QByteArray& codes, const QList<QRect>& boxes, int ppi);

} // namespace TesseractLinePool
