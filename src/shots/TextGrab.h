#pragma once

#include "app/base/Result.h"
#include "platform/TextRecognizer.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

class QThread;

#include <qcorotask.h>

#include <optional>

// Reads the text and the barcodes of a still image, and prepares photo files for it.
namespace TextGrab {

// The outcome of one recognition.
struct Result {
    // The recognised lines in reading order, joined by a line feed or one space; empty when
    // nothing was recognised.
    QString text;
    // The text payloads of the barcodes found, each non-empty payload once, in the order of
    // first appearance.
    QStringList codes;

    bool operator==(const Result&) const = default;
};

using Outcome = ::Result<Result>;

// The recognition languages for a stored "ocr.lang": 3 automatic; 1 Russian; 2 and above
// English; 0 and below Russian and English.
OcrLanguages languagesFor(long long stored);

// Recognises `image` off the main thread and resumes the caller on its own thread. Lines are
// joined by line feeds when `breaks` is true, or, when it is absent, when "ocr.breaks" is on;
// by one space otherwise. "ocr.lang" and "ocr.breaks" are read now, on the calling thread.
// An image without text or codes gives an empty result, not an error; the engine's failure
// (missing language data, an image it cannot take) comes back as the error. Up to three
// recognitions run side by side, each on a worker thread that keeps its engine loaded between
// them.
QCoro::Task<Outcome> read(QImage image, std::optional<bool> breaks);

// The thread the latest reading ran on; null before the first. Tests see by it that reading
// never holds up the main thread.
QThread* lastReader();

// The same work, blocking on the calling thread with an engine of that thread's own.
Outcome readNow(const QImage& image, OcrLanguages languages, bool breaks);

// The first image of a file, turned upright by its orientation tag and decoded at most 6000
// pixels on its longer side (smaller images keep their size); none when the file cannot be
// read as an image.
std::optional<QImage> upright(const QUrl& file);

} // namespace TextGrab
