#pragma once

#include "library/ClipItem.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

// What a record puts on the clipboard when it is written back: text with its rich text and
// HTML (or the plain string alone), an image as PNG and TIFF, files as file URLs for file
// managers (or their paths as text).
namespace ClipPasteData {

// `fullText` is the record's whole text; `sideFile` reads one of its side files. Null for an
// image whose "png" file cannot be read.
std::unique_ptr<QMimeData> make(const ClipItem& item, bool plain, const QString& fullText,
    const std::function<std::optional<QByteArray>(const QString& extension)>& sideFile);

} // namespace ClipPasteData
