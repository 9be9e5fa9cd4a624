#include "platform/GlobalHotkeys.h"

#include "platform/GlobalHotkeysBackend.h"
#include "platform/KeyMap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

GlobalHotkeys& GlobalHotkeys::shared()
{
    static QPointer<GlobalHotkeys> instance;
    if (!instance)
        instance = new GlobalHotkeys(qApp);
    return *instance;
}

GlobalHotkeys::GlobalHotkeys(QObject* parent)
    : QObject(parent)
{
    backend = GlobalHotkeysBackend::create([this](std::uint32_t id, Clock::time_point pressedAt) {
        // On the backend's thread. The backend, and with it every call of this handler, is gone
        // before this object, and Qt drops calls queued for an object that was deleted.
        QMetaObject::invokeMethod(
            this, [this, id, pressedAt] { Q_EMIT pressed(id, pressedAt); }, Qt::QueuedConnection);
    });
    if (qApp)
        qApp->installEventFilter(this);
}

GlobalHotkeys::~GlobalHotkeys() = default;

bool GlobalHotkeys::isAvailable() const
{
    return backend->isConnected();
}

bool GlobalHotkeys::add(std::uint32_t id, std::uint32_t keyCode, std::uint32_t modifiers)
{
    const std::optional<std::uint32_t> keycode = KeyMap::xKeycode(keyCode);
    if (!keycode)
        return false;
    return backend->grab(id, *keycode, modifiers);
}

void GlobalHotkeys::remove(std::uint32_t id)
{
    backend->ungrab(id);
}

bool GlobalHotkeys::eventFilter(QObject* watched, QEvent* event)
{
    // An open popup menu grabs the keyboard, which overrides our passive grabs on the root:
    // the press comes to the menu instead.
    if (event->type() != QEvent::KeyPress || !QApplication::activePopupWidget())
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->nativeScanCode() == 0)
        return QObject::eventFilter(watched, event);
    const std::optional<std::uint32_t> id = backend->match(key->nativeScanCode(), key->nativeModifiers());
    if (!id)
        return QObject::eventFilter(watched, event);
    if (!key->isAutoRepeat()) {
        const Clock::time_point now = Clock::now();
        QMetaObject::invokeMethod(
            this, [this, id = *id, now] { Q_EMIT pressed(id, now); }, Qt::QueuedConnection);
    }
    return true;
}
