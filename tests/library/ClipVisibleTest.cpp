/*
 * Tests which records the history list shows for a query and a filter, in what order, and how many
 * at most.
 */
#include "library/ClipVisible.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The id equals the text, so the expected lists can be read as texts; the image has an empty one.
ClipItem item(const QString& text, ClipItem::Kind kind, bool pinned = false, std::optional<QString> appName = {})
{
    ClipItem i;
    i.id = text;
    i.text = text;
    i.kind = kind;
    i.pinned = pinned;
    i.appName = appName;
    return i;
}

QStringList ids(const QList<ClipItem>& items)
{
    QStringList list;
    for (const ClipItem& i : items)
        list << i.id;
    return list;
}

TEST(ClipVisible, FilterSearchAndPinnedFirst)
{
    using K = ClipItem::Kind;
    using F = ClipVisible::Filter;
    // Pinned records come first, and each group keeps its order from this list. The query is
    // trimmed, ignores case and also matches the app name: "заметки" finds the image, which has no
    // text. Query and filter must both match, so "файлы" under the text filter shows nothing.
    const QList<ClipItem> items {item(u"Привет мир"_s, K::text), item(u"https://a.b"_s, K::link, true),
        item(u"снимок.png"_s, K::file, false, u"Файлы"_s), item(u""_s, K::image, true, u"Заметки"_s),
        item(u"ПРИВЕТ снова"_s, K::text, true)};
    struct Case {
        QString query;
        F filter;
        QStringList shown;
    } cases[] = {
        {u""_s, F::all, {u"https://a.b"_s, u""_s, u"ПРИВЕТ снова"_s, u"Привет мир"_s, u"снимок.png"_s}},
        {u"  привет "_s, F::all, {u"ПРИВЕТ снова"_s, u"Привет мир"_s}},
        {u"привет"_s, F::pinned, {u"ПРИВЕТ снова"_s}},
        {u"заметки"_s, F::all, {u""_s}},
        {u"файлы"_s, F::file, {u"снимок.png"_s}},
        {u"файлы"_s, F::text, {}},
        {u""_s, F::link, {u"https://a.b"_s}},
        {u""_s, F::image, {u""_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(ClipVisible::visible(items, c.query, c.filter)), c.shown) << c.query.toStdString();
}

TEST(ClipVisible, AtMostTwoHundred)
{
    QList<ClipItem> items;
    // Records 250 to 299 are pinned and stand last. The 50 of them come first and leave room for
    // 150 others, 0 to 149. Cutting to 200 before moving the pinned ones up would lose them.
    for (int i = 0; i < 300; ++i)
        items << item(QString::number(i), ClipItem::Kind::text, i >= 250);
    const QList<ClipItem> shown = ClipVisible::visible(items, {}, ClipVisible::Filter::all);
    ASSERT_EQ(shown.size(), 200);
    EXPECT_EQ(shown.first().id, u"250"_s);
    EXPECT_EQ(shown.last().id, u"149"_s);
}

} // namespace
