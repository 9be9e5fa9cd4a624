#pragma once

#include "library/ClipItem.h"
#include "platform/ClipboardReader.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// How a new clipboard content becomes a record: which types are read, which content is
// skipped for its markers, and the record with its side files. Pure; fromContents() may run
// on any thread.
namespace ClipCapture {

inline constexpr qint64 maxRtfBytes = 2000000;
inline constexpr qint64 maxHtmlBytes = 2000000;
inline constexpr qint64 maxImageBytes = 60000000;

// Types that password managers add to a secret they copy.
const QSet<QString>& concealedTypes();
// Types that other programs add to content they put on the clipboard only for a moment.
const QSet<QString>& transientTypes();
// Desktop-file ids of password managers whose copies are skipped while the user has not
// stored a list of their own.
const QStringList& defaultIgnoredApps();

struct Rules {
    bool ignoreConcealed = true;
    bool ignoreTransient = true;
};

// Whether `targets` carry a marker that the rules skip.
bool isMarked(const QStringList& targets, const Rules& rules);

// The next type to read, given what was read so far: file lists first, then one plain text,
// then (for a text that is no link) rich text and HTML, else the image. Nothing at all for
// marked content, so a secret is never read.
std::optional<ClipboardReader::Wanted> nextToRead(const ClipboardContents& soFar, const Rules& rules);

struct Extra {
    QString extension;
    QByteArray bytes;
};

struct Captured {
    // Without id, date and program: those belong to the moment of filing.
    ClipItem item;
    QList<Extra> extras;
    // A text's length in characters (user-perceived), counted while it was read.
    std::optional<qsizetype> characters;
};

// The record for `contents`: files, else a string whose trimmed form is not empty, else an
// image (PNG as given, or TIFF converted to PNG; a TIFF that will not convert is kept as
// it is). Nothing for content that fits no branch, an image that does not decode or is over
// its limit.
std::optional<Captured> fromContents(const ClipboardContents& contents);

// The local paths of the file: URLs of a text/uri-list or x-special/gnome-copied-files body.
QStringList filePaths(const QByteArray& list, bool gnomeCopiedFiles);

} // namespace ClipCapture
