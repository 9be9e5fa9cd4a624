#pragma once

#include "shots/TextGrab.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The last step of a text capture: what lands on the clipboard, and whether the links bar or a
// toast tells the user. Barcodes win over text: when both were found only the payloads are
// copied, one per line.
namespace RecognizedCopy {

struct Plan {
    // The clipboard's new plain text; none when nothing was recognised (the clipboard stays).
    std::optional<QString> clipboard;
    // Links for the links bar; when there are any no toast is shown.
    QList<QUrl> links;
    // The toast, when there are no links.
    QString toast;
};

// The plan for `result`, given the clipboard's text now (`previous`, read only with `append`)
// and "ocr.links" (`linksOn`). Links are looked for in the new text only, when a code was
// found or `linksOn`.
Plan plan(const TextGrab::Result& result, bool append, const QString& previous, bool linksOn);

// Carries the plan out: reads the clipboard and "ocr.links", replaces the clipboard with one
// plain text, then opens the links bar or shows the toast. Main thread only.
void copy(const TextGrab::Result& result, bool append);

// The notice shown while a reading runs longer than half a second.
QString busyText();

// Recognises `image` (TextGrab::read with `breaks`), then copies the result as above; a failed
// recognition shows the toast "Не получилось распознать текст" and leaves the clipboard alone.
// A reading that runs longer than half a second shows busyText() until it ends.
// Call on the main thread; it resumes there.
QCoro::Task<> readAndCopy(QImage image, std::optional<bool> breaks, bool append);

} // namespace RecognizedCopy
