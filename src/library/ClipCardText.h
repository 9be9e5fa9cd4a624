#pragma once

#include "library/ClipItem.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The texts and choices of one clipboard card, apart from any widget.
namespace ClipCardText {

// "Текст", "Ссылка", "Картинка", "Файл".
QString kindTitle(ClipItem::Kind kind);

// How long ago `date` was at `now`: "только что" below a minute (a date in the future too),
// then the largest whole unit: "1 минуту назад", "2 часа назад", "3 дня назад", "2 недели
// назад", "5 месяцев назад", "1 год назад".
QString ago(const QDateTime& date, const QDateTime& now);

// The footer: the character count of `fullText` for a text ("1 символ", "22 символа"),
// "Ссылка", the image's size ("30 × 20", 0 for a missing side) or the file count ("3 файла").
QString sizeText(const ClipItem& item, const QString& fullText);
// "N символов" for a text of `characters` characters.
QString charactersText(qsizetype characters);

// A link's title: the host without any "www.", or the whole text when it has no host.
QString linkTitle(const QString& text);

// The name line of a file card: the record's text for fewer than two files, else the first
// file's name, " и ещё " and the number of the others.
QString fileNameLine(const ClipItem& item);

// The image a card shows as its picture: an image record's "png" side file, or the one file
// of a file record when its extension is a picture's (letter case aside); none otherwise.
std::optional<QString> thumbSource(const ClipItem& item);

// The quick-paste badge of card `number` for "clip.quickMod": "Ctrl+3", "Super+3" or "Alt+3".
QString badge(int number, long long quickMod);

} // namespace ClipCardText
