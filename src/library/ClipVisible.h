#pragma once

#include "library/ClipItem.h"

#include <QList>
#include <QString>

// Which records the clipboard panel shows for a kind chip and a search text.
namespace ClipVisible {

// The chips, in display order.
enum class Filter { all, text, link, image, file, pinned };

inline constexpr int maxShown = 200;

// The records of `items` that pass `filter` and whose text or program name contains the
// trimmed `query` (letter case aside; an empty query passes all): pinned ones first, then
// the others, each in store order, at most 200.
QList<ClipItem> visible(const QList<ClipItem>& items, const QString& query, Filter filter);

} // namespace ClipVisible
