/*
 * Ties a system-wide key combination to a function for as long as its Hotkey object lives. The
 * constructor files the action under a new id and registers that id with GlobalHotkeys. A press
 * comes back through one shared connection to handle, which drops stale presses, closes an active
 * modal window and runs the action found by id.
 */
#include "app/hotkeys/Hotkey.h"

#include "platform/GlobalHotkeys.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <map>
#include <utility>

namespace {

// Starts at 1 because an id of 0 marks an object that holds no hot key.
std::uint32_t gNextId = 1;
std::map<std::uint32_t, std::function<void()>> gHandlers;

// The one connection from the platform's presses to the handler.
void installHandler()
{
    // Becomes null when the object it points to is destroyed, so a later one is connected afresh;
    // otherwise a second connection would run each action twice.
    static QPointer<GlobalHotkeys> connectedTo;
    GlobalHotkeys& hotkeys = GlobalHotkeys::shared();
    if (connectedTo == &hotkeys)
        return;
    connectedTo = &hotkeys;
    QObject::connect(&hotkeys, &GlobalHotkeys::pressed, &hotkeys,
        [](std::uint32_t id, GlobalHotkeys::Clock::time_point pressedAt) { Hotkey::handle(id, pressedAt); });
}

void runAction(std::uint32_t id)
{
    const auto it = gHandlers.find(id);
    // A queued run can come after its hot key was unregistered.
    if (it == gHandlers.end())
        return;
    // A copy: the action may unregister its own hot key.
    const std::function<void()> action = it->second;
    if (action)
        action();
}

} // namespace

Hotkey::Hotkey(std::uint32_t keyCode, std::uint32_t modifiers, std::function<void()> action)
    : m_id(gNextId++)
    , m_combo {keyCode, modifiers}
{
    // The action and the connection are in place before the key is registered, so a press finds
    // both.
    gHandlers[m_id] = std::move(action);
    installHandler();
    m_registered = GlobalHotkeys::shared().add(m_id, keyCode, modifiers);
}

// The action is found by id, so handing over the id is enough; the source is left with 0 and its
// destructor does nothing.
Hotkey::Hotkey(Hotkey&& other) noexcept
    : m_id(std::exchange(other.m_id, 0))
    , m_combo(other.m_combo)
    , m_registered(std::exchange(other.m_registered, false))
{
}

Hotkey& Hotkey::operator=(Hotkey&& other) noexcept
{
    if (this != &other) {
        // Releases the current key first, since its id is about to be overwritten and could not be
        // removed afterwards.
        unregister();
        m_id = std::exchange(other.m_id, 0);
        m_combo = other.m_combo;
        m_registered = std::exchange(other.m_registered, false);
    }
    return *this;
}

Hotkey::~Hotkey()
{
    unregister();
}

void Hotkey::unregister()
{
    if (m_id == 0)
        return;
    if (m_registered)
        GlobalHotkeys::shared().remove(m_id);
    m_registered = false;
    gHandlers.erase(m_id);
    m_id = 0;
}

void Hotkey::handle(std::uint32_t id, Clock::time_point pressedAt)
{
    if (Clock::now() - pressedAt >= staleAfter)
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
        runAction(id);
        return;
    }
    // The dialog's event loop ends once control returns to it; the queued call runs after.
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
    QMetaObject::invokeMethod(
        qApp, [id] { runAction(id); }, Qt::QueuedConnection);
}
