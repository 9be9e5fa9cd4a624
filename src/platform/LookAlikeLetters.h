#pragma once

#include <QString>
#include <QStringList>

// Puts each recognised word back into one alphabet. Reading Russian and English together, the
// engine picks between letters that look the same in both (a/а, o/о, e/е, c/с, p/р, x/х, y/у,
// K/К, M/М, T/Т, H/Н, B/В …) by shape alone, so "a cat" comes back with a Cyrillic «а» and
// «кот» as Latin "KOT": the text looks right and breaks search, code and links.
//
// A word is a run of letters. A word with letters of one alphabet only that look like no letter
// of the other keeps them all; a word whose distinctive letters are all of one alphabet gets its
// look-alikes in that alphabet too. A word of look-alikes alone takes the alphabet of the words
// around it on its line (the nearest ones; when those on the two sides differ, the line's
// majority); of the words of its whitespace-separated chunk first ("a.txt"), and Latin when
// letters and digits stand together in the chunk ("A1B2", "x86"). On a line without a word to go
// by, the majority of the whole text decides; a text without one is left as it is. A word that
// mixes distinctive letters of both alphabets is left alone. Pure text; any thread.
class LookAlikeLetters {
public:
    // The lines with every word in one alphabet, in the same order.
    static QStringList mended(const QStringList& lines);
};
