#include "library/ClipIndex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString idA = u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s;
const QString idB = u"7C9E6679-7425-40DE-944B-E07FC1F90AE7"_s;

QJsonObject record(const QString& id)
{
    return QJsonObject {{u"id"_s, id}, {u"date"_s, 1700000000.25}, {u"kind"_s, u"text"_s}, {u"text"_s, u"abc"_s},
        {u"long"_s, false}, {u"rtf"_s, false}, {u"html"_s, false}, {u"bytes"_s, 3}, {u"pinned"_s, false},
        {u"sig"_s, u"t:ba7816bf8f01cfea414140de"_s}};
}

QByteArray arrayOf(const QList<QJsonObject>& objects)
{
    QJsonArray array;
    for (const QJsonObject& o : objects)
        array.append(o);
    return QJsonDocument(array).toJson();
}

TEST(ClipIndex, RoundTripKeepsEveryField)
{
    ClipItem a;
    a.id = idA;
    a.date = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    a.kind = ClipItem::Kind::file;
    a.text = u"one\nдва"_s;
    a.files = QStringList {u"/x/one"_s, u"/x/два"_s};
    a.bytes = 11;
    a.app = u"org.gnome.Nautilus"_s;
    a.appName = u"Файлы"_s;
    a.pinned = true;
    a.sig = u"f:/x/one\n/x/два"_s;
    ClipItem b;
    b.id = idB;
    b.date = QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC);
    b.kind = ClipItem::Kind::image;
    b.isLong = true;
    b.hasRtf = true;
    b.hasHtml = true;
    b.width = 640;
    b.height = 480;
    b.sig = u"i:00"_s;

    const ClipIndex::Decoded decoded = ClipIndex::decode(ClipIndex::encode({a, b}));
    EXPECT_FALSE(decoded.damaged);
    ASSERT_EQ(decoded.items.size(), 2);
    EXPECT_EQ(decoded.items[0], a);
    EXPECT_EQ(decoded.items[1], b);
    EXPECT_FALSE(ClipIndex::encode({b}).contains("null"));
    EXPECT_FALSE(ClipIndex::encode({b}).contains("\"app\""));
}

TEST(ClipIndex, AbsentAndNullOptionalsReadAlike)
{
    QJsonObject withNulls = record(idA);
    for (const char* key : {"files", "width", "height", "app", "appName"})
        withNulls.insert(QLatin1String(key), QJsonValue::Null);
    const ClipIndex::Decoded absent = ClipIndex::decode(arrayOf({record(idA)}));
    const ClipIndex::Decoded nulls = ClipIndex::decode(arrayOf({withNulls}));
    ASSERT_EQ(absent.items.size(), 1);
    ASSERT_EQ(nulls.items.size(), 1);
    EXPECT_EQ(absent.items[0], nulls.items[0]);
    EXPECT_FALSE(nulls.damaged);
    EXPECT_FALSE(absent.items[0].files || absent.items[0].width || absent.items[0].app || absent.items[0].appName);
    EXPECT_EQ(absent.items[0].date.toMSecsSinceEpoch(), 1700000000250);
}

TEST(ClipIndex, UnknownKeyLoadsAndIsDroppedAtSave)
{
    QJsonObject extra = record(idA);
    extra.insert(u"colour"_s, u"red"_s);
    const ClipIndex::Decoded decoded = ClipIndex::decode(arrayOf({extra}));
    ASSERT_EQ(decoded.items.size(), 1);
    EXPECT_FALSE(decoded.damaged);
    EXPECT_FALSE(ClipIndex::encode(decoded.items).contains("colour"));
}

TEST(ClipIndex, BadElementIsSkippedAndTheRestLoads)
{
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> spoil;
    } cases[] = {
        {"unknown kind", [](QJsonObject& o) { o.insert(u"kind"_s, u"colour"_s); }},
        {"missing sig", [](QJsonObject& o) { o.remove(u"sig"_s); }},
        {"null pinned", [](QJsonObject& o) { o.insert(u"pinned"_s, QJsonValue::Null); }},
        {"date as text", [](QJsonObject& o) { o.insert(u"date"_s, u"yesterday"_s); }},
        {"fractional bytes", [](QJsonObject& o) { o.insert(u"bytes"_s, 2.5); }},
        {"width as text", [](QJsonObject& o) { o.insert(u"width"_s, u"wide"_s); }},
        {"files not strings",
            [](QJsonObject& o) {
                o.insert(u"files"_s, QJsonArray {1, 2});
            }},
        {"lower-case id", [](QJsonObject& o) { o.insert(u"id"_s, idA.toLower()); }},
        {"id that is a path", [](QJsonObject& o) { o.insert(u"id"_s, u"../../.config/autostart/x"_s); }},
        {"id in braces", [](QJsonObject& o) { o.insert(u"id"_s, QString(u"{"_s + idA + u"}"_s)); }},
    };
    for (const Case& c : cases) {
        QJsonObject bad = record(idA);
        c.spoil(bad);
        const ClipIndex::Decoded decoded = ClipIndex::decode(arrayOf({bad, record(idB)}));
        EXPECT_TRUE(decoded.damaged) << c.name;
        ASSERT_EQ(decoded.items.size(), 1) << c.name;
        EXPECT_EQ(decoded.items[0].id, idB) << c.name;
    }
}

TEST(ClipIndex, WhatIsNoArrayGivesNothing)
{
    for (const QByteArray bytes :
        {QByteArray("{\"id\":1}"), QByteArray("[{\"id\":"), QByteArray("\x89PNG"), QByteArray()}) {
        const ClipIndex::Decoded decoded = ClipIndex::decode(bytes);
        EXPECT_TRUE(decoded.damaged) << bytes.toStdString();
        EXPECT_TRUE(decoded.items.isEmpty());
    }
    EXPECT_FALSE(ClipIndex::decode("[]").damaged);
}

} // namespace
