/*
 * Builds preference rows and ties their controls to PrefStore. toggle(), popup(), stringPopup()
 * and slider() read the stored value, create a control that shows it, attach a callback that
 * writes the key, and hand the control to row() for layout; section() then stacks finished rows in
 * a card. After that, values flow one way, from the control to the store. Widgets are created
 * without a parent and get one when their layout belongs to a widget, so the caller owns a
 * returned row until it is placed.
 */
#include "app/rows/PrefUI.h"

#include "app/controls/ToneLabel.h"
#include "app/look/PixelFont.h"
#include "app/prefs/PrefStore.h"
#include "app/rows/CardView.h"
#include "app/rows/ClosurePopup.h"
#include "app/rows/ClosureSlider.h"
#include "app/rows/Hairline.h"
#include "app/rows/HelpButton.h"
#include "app/rows/PrefSwitch.h"
#include "app/rows/SoonBadge.h"

#include <QBoxLayout>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTextWidth = 330;

// The width limit makes long text wrap instead of taking the control's room; the object name lets
// a caller find the label with findChild().
ToneLabel* wrappingLabel(const QString& text, LabelColor::Tone tone, const QFont& font, const char* name)
{
    auto* label = new ToneLabel(text, tone, font);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setMaximumWidth(kTextWidth);
    return label;
}

void notify(const PrefUI::Change& change)
{
    if (change)
        change();
}

} // namespace

namespace PrefUI {

QWidget* row(const QString& title, const std::optional<QString>& note, const std::optional<QString>& help, bool dim,
    QWidget* control)
{
    auto* row = new QWidget;
    row->setMinimumHeight(44);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 9, 14, 9);
    line->setSpacing(12);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    // Together with the stretch at the end, this centres the text when the row is taller than it.
    text->addStretch(1);
    ToneLabel* titleLabel = wrappingLabel(
        title, dim ? LabelColor::Tone::tertiary : LabelColor::Tone::primary, PixelFont::make(13), titleName);
    if (help) {
        auto* titleLine = new QHBoxLayout;
        titleLine->setSpacing(5);
        titleLine->addWidget(titleLabel, 0, Qt::AlignVCenter);
        titleLine->addWidget(new HelpButton(*help), 0, Qt::AlignVCenter);
        titleLine->addStretch(1);
        text->addLayout(titleLine);
    } else {
        text->addWidget(titleLabel, 0, Qt::AlignLeft);
    }
    if (note) {
        text->addWidget(wrappingLabel(*note, dim ? LabelColor::Tone::quaternary : LabelColor::Tone::secondary,
                            PixelFont::make(11), noteName),
            0, Qt::AlignLeft);
    }
    text->addStretch(1);
    // The labels and the help button get their parent here: until now their layouts belonged to no
    // widget. The stretch factor gives the spare width to the text, which keeps the control at the
    // right edge.
    line->addLayout(text, 1);
    if (control)
        line->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

QWidget* section(const std::optional<QString>& title, const QList<QWidget*>& rows)
{
    auto* card = new CardView;
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Before each row but the first, so three rows get two lines.
        if (i > 0)
            stack->addWidget(new Hairline);
        stack->addWidget(rows[i]);
    }
    if (!title)
        return card;
    auto* titled = new QWidget;
    auto* column = new QVBoxLayout(titled);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(
        wrappingLabel(*title, LabelColor::Tone::secondary, PixelFont::make(12, QFont::DemiBold), sectionTitleName));
    column->addWidget(card);
    return titled;
}

QWidget* toggle(const QString& title, const std::optional<QString>& note, const std::optional<QString>& help,
    const QString& key, Change change)
{
    auto* control = new PrefSwitch(PrefStore::shared().boolValue(key), [key, change](bool on) {
        // Stored before notifying, so the change callback can read the new value from PrefStore.
        PrefStore::shared().set(key, on);
        notify(change);
    });
    control->setAccessibleName(title);
    return row(title, note, help, false, control);
}

namespace {

// A popup bound to `key`: it shows the stored value (else the first item, writing nothing)
// and writes the picked item's value.
template <class Value, class Stored>
ClosurePopup* boundPopup(const QString& title, const QString& key, const std::vector<std::pair<QString, Value>>& items,
    const Stored& stored, Change change)
{
    auto* control = new ClosurePopup;
    int selected = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        control->addItem(items[i].first, items[i].second);
        // The first match wins when values repeat. For items 10, 20, 30 a stored 20 gives 1; a
        // stored 25 leaves -1, which shows item 0.
        if (selected < 0 && items[i].second == stored)
            selected = static_cast<int>(i);
    }
    // An empty list keeps index -1. setCurrentIndex() does not emit activated, so showing the item
    // writes nothing.
    control->setCurrentIndex(items.empty() ? -1 : std::max(selected, 0));
    control->setAccessibleName(title);
    // The callback is stored inside the control it uses; the QPointer tells it when the control is
    // gone.
    const QPointer<ClosurePopup> weak(control);
    control->onChange = [weak, key, change] {
        if (!weak || weak->currentIndex() < 0)
            return;
        PrefStore::shared().set(key, weak->currentData().value<Value>());
        notify(change);
    };
    return control;
}

} // namespace

QWidget* popup(const QString& title, const std::optional<QString>& note, const std::optional<QString>& help,
    const QString& key, const std::vector<std::pair<QString, int>>& items, Change change)
{
    return row(title, note, help, false, boundPopup(title, key, items, PrefStore::shared().intValue(key), change));
}

QWidget* stringPopup(const QString& title, const std::optional<QString>& note, const QString& key,
    const std::vector<std::pair<QString, QString>>& items, Change change)
{
    return row(
        title, note, std::nullopt, false, boundPopup(title, key, items, PrefStore::shared().string(key), change));
}

QWidget* slider(
    const QString& title, const std::optional<QString>& note, const QString& key, double min, double max, int ticks)
{
    auto* control = new ClosureSlider;
    // Limits and ticks come first, because the value is snapped to the stops they define.
    control->setLimits(min, max);
    control->setTickCount(ticks);
    control->setDoubleValue(static_cast<double>(PrefStore::shared().intValue(key)));
    control->setFixedWidth(170);
    control->setAccessibleName(title);
    const QPointer<ClosureSlider> weak(control);
    control->onChange = [weak, key] {
        // With 0 to 10 and 5 ticks the second stop is 2.5 and is stored as 3; read back, 3 snaps
        // to 2.5 again.
        if (weak)
            PrefStore::shared().set(key, static_cast<long long>(std::llround(weak->doubleValue())));
    };
    return row(title, note, std::nullopt, false, control);
}

QWidget* soonBadge()
{
    return new SoonBadge;
}

} // namespace PrefUI
