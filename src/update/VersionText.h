#pragma once

#include <QString>

// Version strings as the service writes them ("1.5", "1.10.2", "2.0-beta").
namespace VersionText {

// Whether `a` is newer than `b`: both split at "." (empty pieces dropped), each piece read as
// a signed decimal number (anything else counts as 0), missing pieces as 0, compared from the
// left. So 1.10 > 1.9, 1.2 == 1.2.0 and 2.0-beta == 2.0.
bool newer(const QString& a, const QString& b);

// Whether a version may name a file: 1 to 32 of [0-9A-Za-z.+-] and not only dots. Versions
// from the service that fail this are refused before any file name is built from them.
bool isWellFormed(const QString& version);

} // namespace VersionText
