// What a text capture leaves behind, without the desktop: the clipboard text, the links bar or
// the toast for every combination of codes, text, appending and "ocr.links", and for a failed
// recognition; the two switches
// and their hint; and the links the finder takes out of a text.
#include "shots/LinkBar.h"
#include "shots/RecognizedCopy.h"
#include "shots/TextCaptureSwitches.h"
#include "support/EventWait.h"
#include "support/ToastText.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Fully encoded addresses compare as plain ASCII, so a Cyrillic host shows up in its xn-- form.
// Order and repeats are kept, which lets the callers check both.
QStringList addresses(const QList<QUrl>& urls)
{
    QStringList list;
    for (const QUrl& url : urls)
        list << url.toString(QUrl::FullyEncoded);
    return list;
}

} // namespace

// The plan gets the recognised result, the append switch, the earlier clipboard text and the links
// setting as arguments, so each row runs without a real clipboard or stored preferences.
TEST(RecognizedCopy, ClipboardLinksAndToastForEveryCase)
{
    // The fields up to `linksOn` go in and the last three are expected back. A `clipboard` of
    // nullopt means nothing is to be copied, which differs from copying an empty string. Rows that
    // expect links expect an empty toast.
    struct Case {
        const char* name;
        TextGrab::Result result;
        bool append;
        QString previous;
        bool linksOn;
        std::optional<QString> clipboard;
        QStringList links;
        QString toast;
    };
    const Case cases[] = {
        {"text", {u"def"_s, {}}, false, u"abc"_s, false, u"def"_s, {}, u"Текст скопирован"_s},
        {"text appended", {u"def"_s, {}}, true, u"abc"_s, false, u"abc\ndef"_s, {},
            u"Текст добавлен к скопированному"_s},
        {"append onto nothing", {u"def"_s, {}}, true, QString(), false, u"def"_s, {}, u"Текст скопирован"_s},
        {"codes win over text", {u"Some text"_s, {u"4006381333931"_s}}, false, QString(), false, u"4006381333931"_s, {},
            u"Код прочитан и скопирован"_s},
        {"codes appended", {QString(), {u"A"_s, u"B"_s}}, true, u"abc"_s, false, u"abc\nA\nB"_s, {},
            u"Код прочитан и добавлен к скопированному"_s},
        {"a code's link opens the bar even without ocr.links", {u"see y.com"_s, {u"https://x.ru/a"_s}}, false,
            QString(), false, u"https://x.ru/a"_s, {u"https://x.ru/a"_s}, QString()},
        {"text links need ocr.links", {u"see https://x.ru"_s, {}}, false, QString(), false, u"see https://x.ru"_s, {},
            u"Текст скопирован"_s},
        {"text links with ocr.links", {u"see https://x.ru"_s, {}}, false, QString(), true, u"see https://x.ru"_s,
            {u"https://x.ru"_s}, QString()},
        {"links only from the new text", {u"https://new.ru"_s, {}}, true, u"https://old.ru"_s, true,
            u"https://old.ru\nhttps://new.ru"_s, {u"https://new.ru"_s}, QString()},
        {"nothing found", {QString(), {}}, true, u"abc"_s, true, std::nullopt, {}, u"Текста здесь не нашлось"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecognizedCopy::Plan plan = RecognizedCopy::plan(c.result, c.append, c.previous, c.linksOn);
        EXPECT_EQ(plan.clipboard, c.clipboard);
        EXPECT_EQ(addresses(plan.links), c.links);
        EXPECT_EQ(plan.toast, c.toast);
    }
}

// A recognition that fails says so and copies nothing.
TEST(RecognizedCopy, AFailedRecognitionShowsItsToast)
{
    // A null picture is an error to the engine, unlike a blank one, which is just an empty result.
    // The toast arrives later, so the test has to wait for it.
    RecognizedCopy::readAndCopy(QImage(), true, false);
    EXPECT_TRUE(waitForEvents([] { return shownToastText() == u"Не получилось распознать текст"_s; }, 20000))
        << shownToastText().toStdString();
}

TEST(TextCaptureSwitches, KeysToggleAndTheHintFollows)
{
    TextCaptureSwitches switches;
    switches.breaks = true;
    EXPECT_EQ(switches.hint(), u"L — переносы строк: сохранять      A — добавить к скопированному: нет"_s);
    // Code 37 flips the line break switch, and the returned true says the key was taken.
    EXPECT_TRUE(switches.toggle(37));
    EXPECT_EQ(switches.hint(), u"L — переносы строк: убрать      A — добавить к скопированному: нет"_s);
    EXPECT_TRUE(switches.toggle(37));
    EXPECT_TRUE(switches.breaks) << "L twice leaves line breaks as they were";
    // Zero is a real key code here, the one that flips appending, so it must not be treated as "no
    // key".
    EXPECT_TRUE(switches.toggle(0));
    EXPECT_EQ(switches.hint(), u"L — переносы строк: сохранять      A — добавить к скопированному: да"_s);
    // Keys without a switch return false, including 36, 38 and 1, the neighbours of the two that
    // work. Both switches must keep their values afterwards.
    for (const quint16 other : {quint16(53), quint16(36), quint16(1), quint16(38)})
        EXPECT_FALSE(switches.toggle(other)) << other;
    EXPECT_TRUE(switches.breaks);
    EXPECT_TRUE(switches.append);
}

TEST(LinkBar, FindsWebLinksInText)
{
    const struct {
        QString text;
        QStringList links;
    } cases[] = {
        {u"Сайт example.com, ссылка HTTPS://Quobix.RU/Path, почта user@mail.ru и снова example.com."_s,
            {u"http://example.com"_s, u"https://quobix.ru/Path"_s}},
        {u"ftp://files.example.com, mailto:me@x.org, javascript:alert(1), file:///etc/passwd"_s, {}},
        {u"main.cpp, v1.2, e.g. this, john.doe@corp.com"_s, {}},
        {u"(см. https://en.wikipedia.org/wiki/Foo_(bar)), готово."_s, {u"https://en.wikipedia.org/wiki/Foo_(bar)"_s}},
        {u"www.gnu.org/licenses/gpl.html?x=1#top"_s, {u"http://www.gnu.org/licenses/gpl.html?x=1#top"_s}},
        {u"http://a.ru http://a.ru https://a.ru"_s, {u"http://a.ru"_s, u"https://a.ru"_s}},
        {u"пример.рф и habr.com:8080/x"_s, {u"http://xn--e1afmkfd.xn--p1ai"_s, u"http://habr.com:8080/x"_s}},
        {u"Код: «https://x.ru/a?b=1»."_s, {u"https://x.ru/a?b=1"_s}},
        {QString(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addresses(LinkBar::links(c.text)), c.links) << c.text.toStdString();
}

TEST(LinkBar, HeadingCountsTheLinks)
{
    EXPECT_EQ(LinkBar::heading(1), u"Текст скопирован. Найденные ссылки:"_s);
    EXPECT_EQ(LinkBar::heading(3), u"Текст скопирован. Найденные ссылки:"_s);
    // The argument is the total found, not the number shown: 3 still fits the plain heading, and 4
    // is the first to mention the limit.
    EXPECT_EQ(LinkBar::heading(4), u"Найдено ссылок: 4, показаны первые 3"_s);
    EXPECT_EQ(LinkBar::heading(5), u"Найдено ссылок: 5, показаны первые 3"_s);
}
