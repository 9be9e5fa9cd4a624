/*
 * Runs the blocking icon switch on a worker thread and brings its results back. refresh() and
 * toggle() gather what the work needs on the calling thread, queue it in a one-thread pool, and
 * update the cached state in a continuation before telling the caller. hidden() returns only that
 * cache, so it costs nothing but says false until a first result has arrived.
 */
#include "shots/DesktopIcons.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "shots/DesktopIconSwitch.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <QtConcurrent/QtConcurrentRun>

namespace {

bool lastKnown = false;

// Read on the main thread, which alone may change the environment.
QString currentDesktop()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP");
}

// One thread, so a toggle never overlaps a reading; tools wait their turn.
QThreadPool& tools()
{
    static QThreadPool* pool = [] {
        // Owned by the application object, whose destruction waits for a tool still running.
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

template <class Work, class Then>
void offMainThread(QObject* receiver, Work work, Then then)
{
    // The continuation runs in the thread of `context`. If that object is destroyed first, `then`
    // is dropped, and the cache update inside it with it.
    QObject* context = receiver ? receiver : QCoreApplication::instance();
    QtConcurrent::run(&tools(), std::move(work)).then(context, std::move(then));
}

} // namespace

namespace DesktopIcons {

bool hidden()
{
    return lastKnown;
}

bool switchable()
{
    return DesktopIconSwitch::desktopFrom(currentDesktop()) != DesktopIconSwitch::Desktop::None;
}

QString notSwitchableText()
{
    return QStringLiteral("Здесь значки не скрыть: это работает в Xfce, Cinnamon, MATE и GNOME");
}

void refresh(QObject* receiver, std::function<void(bool)> done)
{
    offMainThread(
        receiver, [desktop = currentDesktop()] { return DesktopIconSwitch(desktop).hidden(); },
        [done = std::move(done)](bool isHidden) {
            lastKnown = isHidden;
            if (done)
                done(isHidden);
        });
}

void toggle(QObject* receiver, std::function<void(bool)> done)
{
    // The preference is read here and written in the continuation, so the worker gets a plain copy
    // and never touches PrefStore.
    const QString earlier = PrefStore::shared().string(PrefKey::iconsEarlier);
    offMainThread(
        receiver, [desktop = currentDesktop(), earlier] { return DesktopIconSwitch(desktop).toggle(earlier); },
        [done = std::move(done), earlier](const DesktopIconSwitch::Toggled& toggled) {
            lastKnown = toggled.hidden;
            if (toggled.earlier != earlier)
                PrefStore::shared().set(PrefKey::iconsEarlier, toggled.earlier);
            if (done)
                done(toggled.hidden);
        });
}

} // namespace DesktopIcons
