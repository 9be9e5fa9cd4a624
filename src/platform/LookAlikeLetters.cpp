#include "platform/LookAlikeLetters.h"

#include <QList>

#include <optional>

namespace {

struct Twins {
    char16_t latin;
    char16_t cyrillic;
};

// Letters that print alike in the two alphabets, in either case.
constexpr Twins kTwins[] = {
    {u'a', u'а'},
    {u'c', u'с'},
    {u'e', u'е'},
    {u'o', u'о'},
    {u'p', u'р'},
    {u'x', u'х'},
    {u'y', u'у'},
    {u'A', u'А'},
    {u'B', u'В'},
    {u'C', u'С'},
    {u'E', u'Е'},
    {u'H', u'Н'},
    {u'K', u'К'},
    {u'M', u'М'},
    {u'O', u'О'},
    {u'P', u'Р'},
    {u'T', u'Т'},
    {u'X', u'Х'},
    {u'Y', u'У'},
};

enum class Alphabet { latin, cyrillic };

std::optional<char16_t> twinIn(Alphabet alphabet, QChar letter)
{
    for (const Twins& twins : kTwins) {
        if (alphabet == Alphabet::latin && letter == QChar(twins.cyrillic))
            return twins.latin;
        if (alphabet == Alphabet::cyrillic && letter == QChar(twins.latin))
            return twins.cyrillic;
    }
    return std::nullopt;
}

bool isLookAlike(QChar letter)
{
    return twinIn(Alphabet::latin, letter) || twinIn(Alphabet::cyrillic, letter);
}

// What a word's letters say of its alphabet.
enum class Kind {
    latin,     // distinctive Latin letters, none of Cyrillic
    cyrillic,  // distinctive Cyrillic letters, none of Latin
    lookAlike, // nothing but letters found in both
    mixed,     // distinctive letters of both alphabets, or of neither
};

struct Word {
    qsizetype start = 0;
    qsizetype length = 0;
    int chunk = 0;             // which whitespace-separated chunk of the line
    bool touchesDigit = false; // a digit right before or after it ("x86", "A1B2")
    Kind kind = Kind::mixed;
};

Kind kindOf(QStringView word)
{
    bool latin = false;
    bool cyrillic = false;
    bool other = false;
    for (const QChar letter : word) {
        if (isLookAlike(letter))
            continue;
        if (letter.script() == QChar::Script_Latin)
            latin = true;
        else if (letter.script() == QChar::Script_Cyrillic)
            cyrillic = true;
        else
            other = true;
    }
    if (other || (latin && cyrillic))
        return Kind::mixed;
    if (latin)
        return Kind::latin;
    if (cyrillic)
        return Kind::cyrillic;
    return Kind::lookAlike;
}

std::optional<Alphabet> alphabetOf(Kind kind)
{
    if (kind == Kind::latin)
        return Alphabet::latin;
    if (kind == Kind::cyrillic)
        return Alphabet::cyrillic;
    return std::nullopt;
}

QList<Word> wordsOf(const QString& line)
{
    QList<Word> words;
    int chunk = 0;
    for (qsizetype i = 0; i < line.size();) {
        if (line.at(i).isSpace()) {
            while (i < line.size() && line.at(i).isSpace())
                ++i;
            ++chunk;
            continue;
        }
        if (!line.at(i).isLetter()) {
            ++i;
            continue;
        }
        Word word;
        word.start = i;
        word.chunk = chunk;
        while (i < line.size() && line.at(i).isLetter())
            ++i;
        word.length = i - word.start;
        word.touchesDigit
            = (word.start > 0 && line.at(word.start - 1).isDigit()) || (i < line.size() && line.at(i).isDigit());
        word.kind = kindOf(QStringView(line).mid(word.start, word.length));
        words.append(word);
    }
    return words;
}

// The alphabet most words of `words` are written in; none on a tie.
std::optional<Alphabet> majority(const QList<Word>& words)
{
    int latin = 0;
    int cyrillic = 0;
    for (const Word& word : words) {
        latin += word.kind == Kind::latin;
        cyrillic += word.kind == Kind::cyrillic;
    }
    if (latin == cyrillic)
        return std::nullopt;
    return latin > cyrillic ? Alphabet::latin : Alphabet::cyrillic;
}

// The alphabet of the nearest words on both sides of `index` that have one, keeping to chunk
// `chunk` when it is given; when the two sides differ, `tie` decides.
std::optional<Alphabet> nearest(
    const QList<Word>& words, qsizetype index, std::optional<int> chunk, std::optional<Alphabet> tie)
{
    for (qsizetype distance = 1; distance < words.size(); ++distance) {
        std::optional<Alphabet> sides[2];
        for (int side = 0; side < 2; ++side) {
            const qsizetype at = side == 0 ? index - distance : index + distance;
            if (at < 0 || at >= words.size() || (chunk && words.at(at).chunk != *chunk))
                continue;
            sides[side] = alphabetOf(words.at(at).kind);
        }
        if (sides[0] && sides[1] && *sides[0] != *sides[1])
            return tie ? tie : sides[0];
        if (sides[0] || sides[1])
            return sides[0] ? sides[0] : sides[1];
    }
    return std::nullopt;
}

void writeIn(QString& line, const Word& word, Alphabet alphabet)
{
    for (qsizetype i = word.start; i < word.start + word.length; ++i) {
        if (const std::optional<char16_t> twin = twinIn(alphabet, line.at(i)))
            line[i] = QChar(*twin);
    }
}

QString mendedLine(QString line, const QList<Word>& words, std::optional<Alphabet> textMajority)
{
    const std::optional<Alphabet> lineMajority = majority(words);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const Word& word = words.at(i);
        std::optional<Alphabet> alphabet = alphabetOf(word.kind);
        if (word.kind == Kind::lookAlike) {
            if (word.touchesDigit)
                alphabet = Alphabet::latin;
            if (!alphabet)
                alphabet = nearest(words, i, word.chunk, std::nullopt);
            if (!alphabet)
                alphabet = nearest(words, i, std::nullopt, lineMajority);
            if (!alphabet)
                alphabet = textMajority;
        }
        if (alphabet)
            writeIn(line, word, *alphabet);
    }
    return line;
}

} // namespace

QStringList LookAlikeLetters::mended(const QStringList& lines)
{
    QList<QList<Word>> words;
    QList<Word> all;
    for (const QString& line : lines) {
        words.append(wordsOf(line));
        all.append(words.constLast());
    }
    const std::optional<Alphabet> textMajority = majority(all);
    QStringList result;
    for (qsizetype i = 0; i < lines.size(); ++i)
        result.append(mendedLine(lines.at(i), words.at(i), textMajority));
    return result;
}
