#include "library/ClipCardText.h"

#include "app/base/Plural.h"
#include "library/ClipKeys.h"
#include "library/ClipStore.h"
#include "library/ClipText.h"

#include <QFileInfo>
#include <QUrl>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace ClipCardText {

QString kindTitle(ClipItem::Kind kind)
{
    switch (kind) {
    case ClipItem::Kind::text:
        return u"Текст"_s;
    case ClipItem::Kind::link:
        return u"Ссылка"_s;
    case ClipItem::Kind::image:
        return u"Картинка"_s;
    case ClipItem::Kind::file:
        return u"Файл"_s;
    }
    return {};
}

QString ago(const QDateTime& date, const QDateTime& now)
{
    const qint64 seconds = date.secsTo(now);
    if (seconds < 60)
        return u"только что"_s;
    struct Unit {
        qint64 seconds;
        const char16_t* one;
        const char16_t* few;
        const char16_t* many;
    };
    // Months and years as the calendar counts them on average; a relative age is a rough figure.
    static const Unit units[] = {
        {365 * 86400, u"год", u"года", u"лет"},
        {30 * 86400, u"месяц", u"месяца", u"месяцев"},
        {7 * 86400, u"неделю", u"недели", u"недель"},
        {86400, u"день", u"дня", u"дней"},
        {3600, u"час", u"часа", u"часов"},
        {60, u"минуту", u"минуты", u"минут"},
    };
    for (const Unit& unit : units) {
        if (seconds >= unit.seconds) {
            const qint64 n = seconds / unit.seconds;
            return Plural::count(
                       n, QString::fromUtf16(unit.one), QString::fromUtf16(unit.few), QString::fromUtf16(unit.many))
                + u" назад"_s;
        }
    }
    return u"только что"_s;
}

QString sizeText(const ClipItem& item, const QString& fullText)
{
    switch (item.kind) {
    case ClipItem::Kind::text:
        return charactersText(ClipText::graphemeCount(fullText, std::numeric_limits<qsizetype>::max() - 1));
    case ClipItem::Kind::link:
        return u"Ссылка"_s;
    case ClipItem::Kind::image:
        return QString::number(item.width.value_or(0)) + u" × "_s + QString::number(item.height.value_or(0));
    case ClipItem::Kind::file:
        return Plural::count(item.files ? item.files->size() : 0, u"файл"_s, u"файла"_s, u"файлов"_s);
    }
    return {};
}

QString charactersText(qsizetype characters)
{
    return Plural::count(characters, u"символ"_s, u"символа"_s, u"символов"_s);
}

QString linkTitle(const QString& text)
{
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return text;
    return url.host().remove(u"www."_s);
}

QString fileNameLine(const ClipItem& item)
{
    const QStringList files = item.files.value_or(QStringList());
    if (files.size() < 2)
        return item.text;
    return QFileInfo(files.first()).fileName() + u" и ещё "_s + QString::number(files.size() - 1);
}

std::optional<QString> thumbSource(const ClipItem& item)
{
    if (item.kind == ClipItem::Kind::image)
        return ClipStore::file(item.id, u"png"_s);
    if (item.kind != ClipItem::Kind::file || !item.files || item.files->size() != 1)
        return std::nullopt;
    static const QStringList pictures {
        u"png"_s, u"jpg"_s, u"jpeg"_s, u"heic"_s, u"gif"_s, u"tiff"_s, u"webp"_s, u"bmp"_s};
    const QString path = item.files->first();
    if (pictures.contains(QFileInfo(path).suffix().toLower()))
        return path;
    return std::nullopt;
}

QString badge(int number, long long quickMod)
{
    return ClipKeys::modifierName(ClipKeys::quickModifier(quickMod)) + u"+"_s + QString::number(number);
}

} // namespace ClipCardText
