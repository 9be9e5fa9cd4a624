/*
 * Tests how clipboard contents become clip records: signature, kind, kept text and side file. Most
 * cases wrap a string as clipboard data, pass it through ClipCapture::fromContents and inspect the
 * captured item. File lists are checked directly on the path parser.
 */
#include "library/ClipText.h"
#include "library/ClipCapture.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Contents as if the clipboard had answered with a single UTF-8 text target.
ClipboardContents textContents(const QString& s)
{
    ClipboardContents contents;
    contents.answered = true;
    contents.targets = {QStringLiteral("UTF8_STRING")};
    contents.data.insert(QStringLiteral("UTF8_STRING"), s.toUtf8());
    return contents;
}

// The signature is taken before trimming and cutting. The two 30,000-unit strings keep the same
// first 20,000 characters, so just a hash of the whole can tell them apart.
TEST(ClipText, SignatureIsTheShortSha256OfTheWholeUntrimmedString)
{
    struct Case {
        QString a;
        QString b;
        bool same;
    } cases[] = {
        {u"abc"_s, u"abc"_s, true},
        {u"abc"_s, u"abc "_s, false},
        {u" https://a.b "_s, u"https://a.b"_s, false},
        {QString(30000, u'x'), QString(30000, u'x') + u'y', false},
    };
    for (const Case& c : cases) {
        const auto a = ClipCapture::fromContents(textContents(c.a));
        const auto b = ClipCapture::fromContents(textContents(c.b));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->item.sig == b->item.sig, c.same) << c.a.left(20).toStdString();
    }
    // These are the first 24 hex digits, or 12 bytes, of the SHA-256 of "abc", after the "t:"
    // prefix for text.
    EXPECT_EQ(ClipCapture::fromContents(textContents(u"abc"_s))->item.sig, u"t:ba7816bf8f01cfea414140de"_s);
}

TEST(ClipText, FileSignatureFollowsPasteboardOrder)
{
    // The same two files in the other order must give a different list; the CRLF line ending must
    // not end up in a path.
    const QString a = ClipCapture::filePaths("file:///x/one\nfile:///x/two\n", false).join(u'\n');
    const QString b = ClipCapture::filePaths("file:///x/two\r\nfile:///x/one", false).join(u'\n');
    EXPECT_NE(a, b);
    // With true, the leading "copy" line is not taken for a path. %20 is decoded and the https
    // line is left out.
    EXPECT_EQ(ClipCapture::filePaths("copy\nfile:///x/t%20wo\nhttps://a.b/c", true), QStringList {u"/x/t wo"_s});
}

TEST(ClipText, LongTextKeepsTwentyThousandCharactersWithoutSplittingOne)
{
    // A family emoji: four people joined by zero-width joiners, eleven UTF-16 units, one character.
    const QString family = u"👨‍👩‍👧‍👦"_s;
    // The limit counts whole characters, not UTF-16 units. In the last case 19,995 letters and the
    // emoji make 19,996 characters in 20,006 units, so "bcde" still fits and "f" is the 20,001st.
    struct Case {
        const char* name;
        QString s;
        bool isLong;
        QString kept;
    } cases[] = {
        {"exactly 20,000", QString(20000, u'a'), false, QString(20000, u'a')},
        {"20,001", QString(20001, u'a'), true, QString(20000, u'a')},
        {"emoji as the 20,000th", QString(19999, u'a') + family, false, QString(19999, u'a') + family},
        {"emoji as the 20,001st", QString(20000, u'a') + family, true, QString(20000, u'a')},
        {"emoji across the unit border", QString(19995, u'a') + family + u"bcdef"_s, true,
            QString(19995, u'a') + family + u"bcde"_s},
    };
    for (const Case& c : cases) {
        const auto captured = ClipCapture::fromContents(textContents(c.s));
        ASSERT_TRUE(captured) << c.name;
        EXPECT_EQ(captured->item.isLong, c.isLong) << c.name;
        EXPECT_EQ(captured->item.text, c.kept) << c.name;
        // A txt side file goes with long text alone, and holds the whole string rather than the
        // cut one.
        const bool hasTxt = !captured->extras.isEmpty() && captured->extras.first().extension == u"txt"_s;
        EXPECT_EQ(hasTxt, c.isLong) << c.name;
        if (hasTxt)
            EXPECT_EQ(captured->extras.first().bytes, c.s.toUtf8()) << c.name;
    }
}

// A link is an http or https address, in either letter case, with no space inside. Links are
// stored trimmed, while other text keeps its spaces. A string of white space alone gives no
// record.
TEST(ClipText, LinkOrTextByTheTrimmedString)
{
    struct Case {
        QString s;
        std::optional<ClipItem::Kind> kind;
        QString text;
    } cases[] = {
        {u" https://a.b \n"_s, ClipItem::Kind::link, u"https://a.b"_s},
        {u"HTTPS://A.RU"_s, ClipItem::Kind::link, u"HTTPS://A.RU"_s},
        {u"http://пример.рф/путь?q=1"_s, ClipItem::Kind::link, u"http://пример.рф/путь?q=1"_s},
        {u"https://a.b word"_s, ClipItem::Kind::text, u"https://a.b word"_s},
        {u"mailto:me@a.b"_s, ClipItem::Kind::text, u"mailto:me@a.b"_s},
        {u"a.b"_s, ClipItem::Kind::text, u"a.b"_s},
        {u"  text with spaces  "_s, ClipItem::Kind::text, u"  text with spaces  "_s},
        {u" \n\t "_s, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto captured = ClipCapture::fromContents(textContents(c.s));
        // Both sides must agree on presence, because *c.kind is read below once something was
        // captured.
        ASSERT_EQ(captured.has_value(), c.kind.has_value()) << c.s.toStdString();
        if (!captured)
            continue;
        EXPECT_EQ(captured->item.kind, *c.kind) << c.s.toStdString();
        EXPECT_EQ(captured->item.text, c.text) << c.s.toStdString();
    }
}

} // namespace
