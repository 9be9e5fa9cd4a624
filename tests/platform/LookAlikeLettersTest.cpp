// Putting recognised words back into one alphabet: lines as the engine gives them (Cyrillic
// look-alikes in English, Latin ones in Russian) against what they say.
#include "platform/LookAlikeLetters.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Which alphabet each letter of `text` is in: "L" Latin, "C" Cyrillic, "." anything else.
QString alphabets(const QString& text)
{
    QString marks;
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Latin)
            marks += u'L';
        else if (c.script() == QChar::Script_Cyrillic)
            marks += u'C';
        else
            marks += u'.';
    }
    return marks;
}

} // namespace

TEST(LookAlikeLetters, EachWordTakesOneAlphabet)
{
    struct Case {
        const char* name;
        QString read;
        QString meant;
    };
    // "а", "о", "е", "с", "р", "х", "у", "К", "О", "Т", "В", "М", "Н", "А" below are Cyrillic
    // where the engine gave them so.
    const Case cases[] = {
        {"English with Cyrillic a", u"This is а test: I have a cat аnd а dog, not a bird."_s,
            u"This is a test: I have a cat and a dog, not a bird."_s},
        {"a Cyrillic look-alike inside an English word", u"Hеllo wоrld, cоpy thаt"_s, u"Hello world, copy that"_s},
        {"Russian with a Latin word", u"У меня есть KOT и собака"_s, u"У меня есть КОТ и собака"_s},
        {"Russian look-alike words among Russian", u"Вот a y нас cop"_s, u"Вот а у нас сор"_s},
        {"Latin inside a Russian word", u"Привeт, мир"_s, u"Привет, мир"_s},
        {"a mixed line keeps each word's own alphabet", u"Откройте сайт example.com и нажмите Save"_s,
            u"Откройте сайт example.com и нажмите Save"_s},
        {"a look-alike word between the two takes the line's majority", u"Нажмите кнопку Enter a потом Tab"_s,
            u"Нажмите кнопку Enter а потом Tab"_s},
        {"codes keep Latin letters next to digits", u"Код А1В2 и процессор х86 и 10х"_s,
            u"Код A1B2 и процессор x86 и 10x"_s},
        {"a look-alike word goes by its own chunk first", u"Скачайте а.txt и ос.zip"_s, u"Скачайте a.txt и oc.zip"_s},
        {"URLs in Russian text", u"Сайт https://ехаmple.org/cat открыт"_s, u"Сайт https://example.org/cat открыт"_s},
        {"a suffix after a number goes by the line", u"B 2-x комнатах"_s, u"В 2-х комнатах"_s},
        {"numbers alone are left", u"2026-12-18 10:45, 3.14"_s, u"2026-12-18 10:45, 3.14"_s},
        {"a word mixing distinctive letters of both is left", u"Пpивеt"_s, u"Пpивеt"_s},
        {"letters with accents are Latin", u"Café а résumé"_s, u"Café a résumé"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList mended = LookAlikeLetters::mended({c.read});
        ASSERT_EQ(mended.size(), 1);
        EXPECT_EQ(mended.first(), c.meant);
        EXPECT_EQ(alphabets(mended.first()), alphabets(c.meant));
    }
}

TEST(LookAlikeLetters, ALineWithoutAWordToGoByTakesTheText)
{
    // "КОТ" and "OK" give no hint of their own; the text around them does.
    EXPECT_EQ(LookAlikeLetters::mended({u"Мой кот"_s, u"KOT"_s, u"спит"_s}),
        (QStringList {u"Мой кот"_s, u"КОТ"_s, u"спит"_s}));
    EXPECT_EQ(
        LookAlikeLetters::mended({u"Press the button"_s, u"ОК"_s}), (QStringList {u"Press the button"_s, u"OK"_s}));
    // Nothing to go by at all: the words stay as they were read.
    EXPECT_EQ(LookAlikeLetters::mended({u"ОK"_s, u"123"_s}), (QStringList {u"ОK"_s, u"123"_s}));
    EXPECT_EQ(LookAlikeLetters::mended({}), QStringList {});
}
