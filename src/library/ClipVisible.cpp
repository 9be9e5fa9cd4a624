/*
 * Walks the records twice, pinned ones first and then the rest, and keeps those that pass both the
 * chip and the search text. The order of the input is kept within each pass, so a, B (pinned), c
 * comes out as B, a, c.
 */
#include "library/ClipVisible.h"

#include <QStringMatcher>

namespace {

bool passes(const ClipItem& item, ClipVisible::Filter filter)
{
    using F = ClipVisible::Filter;
    switch (filter) {
    case F::all:
        return true;
    case F::text:
        return item.kind == ClipItem::Kind::text;
    case F::link:
        return item.kind == ClipItem::Kind::link;
    case F::image:
        return item.kind == ClipItem::Kind::image;
    case F::file:
        return item.kind == ClipItem::Kind::file;
    case F::pinned:
        return item.pinned;
    }
    return false;
}

} // namespace

QList<ClipItem> ClipVisible::visible(const QList<ClipItem>& items, const QString& query, Filter filter)
{
    const QString q = query.trimmed();
    // One matcher for every record: it folds the query's case once.
    const QStringMatcher matcher(q, Qt::CaseInsensitive);
    const auto matches = [&](const ClipItem& item) {
        if (!passes(item, filter))
            return false;
        if (q.isEmpty())
            return true;
        return matcher.indexIn(item.text) >= 0 || (item.appName && matcher.indexIn(*item.appName) >= 0);
    };
    QList<ClipItem> shown;
    for (const bool pinnedPass : {true, false}) {
        for (const ClipItem& item : items) {
            // Checked before each record in both passes: with 200 pinned matches the second pass
            // returns at once and no unpinned record is shown.
            if (shown.size() == maxShown)
                return shown;
            if (item.pinned == pinnedPass && matches(item))
                shown.append(item);
        }
    }
    return shown;
}
