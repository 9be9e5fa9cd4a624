#pragma once

#include "library/ClipItem.h"

#include <QByteArray>
#include <QList>

// The index file "index.json": one compact JSON array of records, newest first. Dates are
// seconds since 1970 (UTC) as a number that may carry a fraction; optional fields are left
// out when absent, and a null reads as absent.
namespace ClipIndex {

QByteArray encode(const QList<ClipItem>& items);

struct Decoded {
    QList<ClipItem> items;
    // The file was no JSON array, or at least one element was skipped: a required key
    // missing, a value of the wrong type, an unknown kind, or an id that is no canonical
    // UUID. The other elements still load.
    bool damaged = false;
};
Decoded decode(const QByteArray& bytes);

} // namespace ClipIndex
