// The shortcuts page: a search field over five groups of rebindable actions.
#include "app/controls/ToneLabel.h"
#include "app/hotkeys/HotAction.h"
#include "app/hotkeys/ShortcutField.h"
#include "app/look/PixelFont.h"
#include "app/rows/PrefUI.h"
#include "settings/SearchField.h"
#include "settings/SettingsWindow.h"

#include <QBoxLayout>
#include <QPointer>

namespace {

// Builds the shortcuts page, where typing in the search field filters grouped rows of shortcut
// fields. shortcuts() creates the field and a list container, and fillShortcuts() refills only
// that container, so the field being typed in survives each change. The search text is kept in
// m_search and is put back when the page is built again.
struct Group {
    const char* title;
    std::vector<HotAction> actions;
};

const std::vector<Group>& groups()
{
    using A = HotAction;
    static const std::vector<Group> list = {
        {"Общие", {A::allInOne, A::toggleIcons, A::openHistory, A::clipboard, A::restoreLast}},
        {"Снимки", {A::area, A::lastArea, A::screen, A::window, A::timer, A::text}},
        {"Снять область и сразу", {A::areaCopy, A::areaSave, A::areaUpload, A::areaAnnotate, A::areaPin}},
        {"Запись экрана", {A::recArea, A::recWindow, A::recScreen, A::recPause, A::recRestart}},
        {"Запись голоса", {A::voice}},
    };
    return list;
}

} // namespace

QList<QWidget*> SettingsWindow::shortcuts()
{
    const QPointer<SettingsWindow> self(this);
    auto* field = new SearchField;
    field->setObjectName(QStringLiteral("ShortcutSearch"));
    // The text is restored before onChange is set, so this cannot start a refill.
    field->setText(m_search);
    // The raw field pointer is fine to capture because the field itself owns this callback.
    field->onChange = [self, field] {
        if (!self)
            return;
        self->m_search = field->text();
        self->fillShortcuts();
    };

    auto* hint = new ToneLabel(QStringLiteral("Щёлкните по полю и нажмите сочетание. Esc — отмена, Delete — очистить."),
        LabelColor::Tone::secondary, PixelFont::make(11));
    hint->setWordWrap(true);
    hint->setMaximumWidth(330);

    if (!m_shortcutList) {
        m_shortcutList = new QWidget;
        m_shortcutList->setObjectName(QStringLiteral("ShortcutList"));
        auto* stack = new QVBoxLayout(m_shortcutList);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(20);
    }
    fillShortcuts();
    return {field, hint, m_shortcutList};
}

void SettingsWindow::fillShortcuts()
{
    // Any recording in progress is ended first, because the loop below removes the fields.
    endRecordingField();
    // The cast depends on the QVBoxLayout installed in shortcuts(), so the container must exist
    // before this runs.
    auto* stack = static_cast<QVBoxLayout*>(m_shortcutList->layout());
    // takeAt() hands over the layout item but leaves its widget alive. The widget is hidden at
    // once, as deleteLater() waits for the event loop.
    while (QLayoutItem* item = stack->takeAt(0)) {
        if (QWidget* view = item->widget()) {
            view->hide();
            view->deleteLater();
        }
        delete item;
    }
    const QPointer<SettingsWindow> self(this);
    for (const Group& group : groups()) {
        QList<QWidget*> rows;
        for (HotAction action : group.actions) {
            const QString title = HotActions::title(action);
            if (!m_search.isEmpty() && !title.contains(m_search, Qt::CaseInsensitive))
                continue;
            auto* field = new ShortcutField(
                action,
                [self](bool suspend) {
                    if (self)
                        self->actions.suspendHotkeys(suspend);
                },
                [self] {
                    if (self)
                        self->actions.hotkeysChanged();
                });
            field->setAccessibleName(title);
            rows << PrefUI::row(title, std::nullopt, std::nullopt, false, field);
        }
        // A group without matches is dropped together with its heading.
        if (!rows.isEmpty())
            stack->addWidget(PrefUI::section(QString::fromUtf8(group.title), rows));
    }
}
