#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The kit the settings are built from: rows with a title, an optional note, an optional help
// button and a control at the right; sections that stack rows in a rounded card separated by
// hairlines; and ready-made rows bound to a preference. A bound row shows the stored value
// when it is built, writes the preference at the moment of a change and then calls `change`.
// It does not follow changes made elsewhere; build it again for that. Main thread only.
namespace PrefUI {

using Change = std::function<void()>;

// Object names of a row's parts, for whoever looks a row over.
inline constexpr char titleName[] = "PrefTitle";
inline constexpr char noteName[] = "PrefNote";
inline constexpr char sectionTitleName[] = "PrefSectionTitle";

// A row at least 44 high: the title (13 px, wrapping at 330) with the help button after it,
// the note below (11 px), both in fainter tones when `dim`; the control 14 from the right
// edge, centred vertically, at least 12 from the text. Takes ownership of `control`.
QWidget* row(const QString& title, const std::optional<QString>& note = std::nullopt,
    const std::optional<QString>& help = std::nullopt, bool dim = false, QWidget* control = nullptr);

// The rows in a card, a hairline between each two; with a title (12 px semibold) above the
// card. Takes ownership of the rows.
QWidget* section(const std::optional<QString>& title, const QList<QWidget*>& rows);

// A switch bound to a Bool preference.
QWidget* toggle(const QString& title, const std::optional<QString>& note, const std::optional<QString>& help,
    const QString& key, Change change = {});

// A pop-up bound to an Int preference: each item stores its number. When the stored number
// is none of them the first item shows, and nothing is written until the user picks.
QWidget* popup(const QString& title, const std::optional<QString>& note, const std::optional<QString>& help,
    const QString& key, const std::vector<std::pair<QString, int>>& items, Change change = {});

// A pop-up bound to a String preference: each item stores its text. The first item whose
// text equals the stored one shows (an absent key reads as ""), else the first item, and
// nothing is written until the user picks.
QWidget* stringPopup(const QString& title, const std::optional<QString>& note, const QString& key,
    const std::vector<std::pair<QString, QString>>& items, Change change = {});

// A slider 170 wide from `min` to `max`, bound to an Int preference: with `ticks` above 0
// it stops only on that many evenly spaced marks. It stores the value rounded to the
// nearest whole number, halves away from zero, when the user lets go of the knob.
QWidget* slider(
    const QString& title, const std::optional<QString>& note, const QString& key, double min, double max, int ticks);

// The "Скоро" badge, for a row whose option is not available yet.
QWidget* soonBadge();

} // namespace PrefUI
