#pragma once

#include <QByteArray>
#include <QString>

// Text rules of the clipboard history. "Characters" are user-perceived characters (extended
// grapheme clusters): an emoji joined with zero-width joiners counts once and is never cut.
namespace ClipText {

// Characters kept in a record's text; a longer string goes whole to the "txt" side file.
inline constexpr int maxCharacters = 20000;

// The number of characters of `s`, counting no further than `limit` + 1.
qsizetype graphemeCount(const QString& s, qsizetype limit);
// The first `n` characters of `s`.
QString firstGraphemes(const QString& s, qsizetype n);

// Whether `s` is one web address: without white space at both ends (removed first) it holds
// no white space at all and parses as an http or https URL (scheme in any case). Returns the
// trimmed address, or an empty string.
QString linkOf(const QString& s);

// Content digest: the first 12 bytes of SHA-256 over `bytes`, as 24 lower-case hex digits.
QString hash(const QByteArray& bytes);

} // namespace ClipText
