/*
 * Keeps one table row per action and answers name, title and built-in lookups from it. combo reads
 * the stored setting and falls back to the table, while assign first clears the same combination
 * from other actions and then stores the new one. Both build the setting's key from the raw name.
 * An absent setting and an empty one mean different things: built-in and none.
 */
#include "app/hotkeys/HotAction.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"

#include <QStringList>

#include <vector>

namespace {

struct Row {
    HotAction action;
    // Read as Latin-1, while title is read as UTF-8, so a raw name must stay plain ASCII.
    const char* raw;
    const char* title;
    std::optional<KeyCombo> builtIn;
};

constexpr std::uint32_t controlShift = KeyCombo::control | KeyCombo::shift;

// Rows must stand in the order of the enum, because row() uses the enum's value as the index. A
// new action needs its case and its row at the same position, and a larger array size here and in
// all().
const std::array<Row, 22>& rows()
{
    static const std::array<Row, 22> table {{
        {HotAction::allInOne, "allInOne", "Всё в одном", std::nullopt},
        {HotAction::toggleIcons, "toggleIcons", "Скрыть или показать значки", std::nullopt},
        {HotAction::restoreLast, "restoreLast", "Вернуть последний снимок", std::nullopt},
        {HotAction::openHistory, "openHistory", "Открыть историю", std::nullopt},
        {HotAction::clipboard, "clipboard", "Буфер обмена", KeyCombo {9, KeyCombo::shift | KeyCombo::command}},
        {HotAction::area, "area", "Снять область", KeyCombo {21, controlShift}},
        {HotAction::lastArea, "lastArea", "Снять прошлую область", std::nullopt},
        {HotAction::screen, "screen", "Снять весь экран", KeyCombo {22, controlShift}},
        {HotAction::window, "window", "Снять окно", KeyCombo {23, controlShift}},
        {HotAction::timer, "timer", "Снять с таймером", std::nullopt},
        {HotAction::areaCopy, "areaCopy", "Область — скопировать", std::nullopt},
        {HotAction::areaSave, "areaSave", "Область — сохранить", std::nullopt},
        {HotAction::areaUpload, "areaUpload", "Область — загрузить и дать ссылку", std::nullopt},
        {HotAction::areaAnnotate, "areaAnnotate", "Область — разметить", std::nullopt},
        {HotAction::areaPin, "areaPin", "Область — закрепить на экране", std::nullopt},
        {HotAction::text, "text", "Скопировать текст с экрана", std::nullopt},
        {HotAction::recArea, "recArea", "Записать область / остановить", KeyCombo {26, controlShift}},
        {HotAction::recWindow, "recWindow", "Записать окно / остановить", KeyCombo {28, controlShift}},
        {HotAction::recScreen, "recScreen", "Записать весь экран / остановить", KeyCombo {25, controlShift}},
        {HotAction::recPause, "recPause", "Пауза / продолжить запись", KeyCombo {29, controlShift}},
        {HotAction::recRestart, "recRestart", "Начать запись заново", std::nullopt},
        {HotAction::voice, "voice", "Записать голос / остановить", std::nullopt},
    }};
    return table;
}

const Row& row(HotAction action)
{
    // The action must be one of the declared cases, whose values run from 0 to 21.
    return rows()[static_cast<std::size_t>(action)];
}

QString key(HotAction action)
{
    return QLatin1String(PrefKey::hotkeyPrefix) + HotActions::rawValue(action);
}

// An unsigned 32-bit decimal number: an optional "+" and digits, nothing else.
std::optional<std::uint32_t> parseNumber(const QString& text)
{
    qsizetype start = text.startsWith(QLatin1Char('+')) ? 1 : 0;
    // Both an empty text and a lone "+" end here.
    if (start == text.size())
        return std::nullopt;
    // 64 bits leave room to notice an overflow: the value is at most 4294967295 before each step,
    // so ten times that plus a digit still fits, and 4294967296 is refused.
    std::uint64_t value = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c.unicode() - '0');
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

namespace HotActions {

QString rawValue(HotAction action)
{
    return QString::fromLatin1(row(action).raw);
}

const std::array<HotAction, 22>& all()
{
    // Copied from the table once, so the order of the rows is the single source for this list.
    static const std::array<HotAction, 22> actions = [] {
        std::array<HotAction, 22> list {};
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i] = rows()[i].action;
        return list;
    }();
    return actions;
}

std::optional<HotAction> fromRaw(const QString& raw)
{
    for (const Row& r : rows()) {
        if (raw == QLatin1String(r.raw))
            return r.action;
    }
    return std::nullopt;
}

QString title(HotAction action)
{
    return QString::fromUtf8(row(action).title);
}

std::optional<KeyCombo> builtIn(HotAction action)
{
    return row(action).builtIn;
}

std::optional<KeyCombo> combo(HotAction action)
{
    const PrefStore& prefs = PrefStore::shared();
    // Tells an absent setting from an empty one. An empty string yields no numbers below and so
    // means none, which is how a built-in combination stays switched off.
    if (!prefs.contains(key(action)))
        return builtIn(action);
    std::vector<std::uint32_t> numbers;
    // Empty fields and fields that are not numbers are skipped, so "21:x:6" still gives 21 and 6,
    // while "21" and "1:2:3" fail the count below.
    for (const QString& field : prefs.string(key(action)).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (const auto number = parseNumber(field))
            numbers.push_back(*number);
    }
    if (numbers.size() != 2)
        return std::nullopt;
    return KeyCombo {numbers[0], numbers[1]};
}

void assign(HotAction action, std::optional<KeyCombo> newCombo)
{
    PrefStore& prefs = PrefStore::shared();
    if (newCombo) {
        for (HotAction other : all()) {
            // Compares effective combinations, so an untouched built-in counts as well. Giving
            // timer the built-in combination of area stores an empty string for area; removing the
            // setting instead would bring the built-in one back.
            if (other != action && combo(other) == newCombo)
                prefs.set(key(other), QString());
        }
    }
    // Choosing none also stores an empty string, for the same reason.
    prefs.set(key(action), newCombo ? newCombo->stored() : QString());
}

} // namespace HotActions
