/*
 * Lets an open popup menu react to shortcuts. add() writes the shortcut into the item's text and
 * remembers the pair; the event filter on the menu then translates a key press and triggers the
 * first usable item whose combination equals it.
 */
#include "app/shell/MenuKeys.h"

#include "app/shell/MenuItemText.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

namespace {

// A key press read as inside our windows: Control stands for ⌘ and Super for ⌃.
std::optional<KeyCombo> inWindow(const QKeyEvent& event)
{
    std::optional<KeyCombo> combo = KeyCombo::fromEvent(event);
    if (!combo)
        return std::nullopt;
    const std::uint32_t bits = combo->modifiers;
    combo->modifiers = bits & ~(KeyCombo::control | KeyCombo::command);
    // Tested on the saved bits, so the swap also holds with both keys down. Ctrl+comma arrives
    // with the control bit and is compared as command plus comma.
    if (bits & KeyCombo::control)
        combo->modifiers |= KeyCombo::command;
    if (bits & KeyCombo::command)
        combo->modifiers |= KeyCombo::control;
    return combo;
}

} // namespace

MenuKeys::MenuKeys(QMenu* menu)
    : QObject(menu)
    , m_menu(menu)
{
    menu->installEventFilter(this);
}

void MenuKeys::add(QAction* item, KeyCombo combo)
{
    MenuItemText::setEquivalent(item, combo.display(KeyCombo::Taken::inWindow));
    m_bindings.push_back({item, combo});
}

bool MenuKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_menu || event->type() != QEvent::KeyPress)
        return false;
    const std::optional<KeyCombo> combo = inWindow(*static_cast<QKeyEvent*>(event));
    if (!combo)
        return false;
    for (const Binding& binding : m_bindings) {
        // A deleted item reads as null here and is passed over.
        if (binding.combo != *combo || !binding.item || !binding.item->isEnabled())
            continue;
        m_menu->hide();
        binding.item->trigger();
        return true;
    }
    return false;
}
