#include "app/shell/Entry.h"

#include "agent/MCPBridge.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/shell/AppDelegate.h"
#include "platform/ActivationPolicy.h"
#include "platform/AppInstance.h"
#include "platform/AppInstanceRequest.h"
#include "platform/DisplayServer.h"
#include "platform/QtTranslations.h"
#include "platform/QuitSignals.h"
#include "update/Updater.h"

#include <QApplication>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <cstdio>
#include <cstring>

namespace {

bool wantsBridge(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mcp") == 0)
            return true;
    }
    return false;
}

} // namespace

namespace Entry {

int run(int argc, char** argv, const QByteArray& updateKey)
{
    // The bridge runs for AI clients without a display, a window or the preferences.
    if (wantsBridge(argc, argv))
        MCPBridge::run();

    // Qt aborts without a display; the user gets the reason instead. A platform plugin chosen
    // by hand (offscreen, vnc …) is left to Qt.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform.startsWith("xcb")) && !DisplayServer::reachable()) {
        std::fputs("Quobix не может открыть экран: нет связи с X-сервером (переменная DISPLAY). "
                   "Запустите Quobix в графическом сеансе.\n",
            stderr);
        return 1;
    }

    std::optional<QtTranslations::RussianFormats> formats(std::in_place);
    QApplication app(argc, argv);
    formats.reset();
    QApplication::setApplicationName(QStringLiteral("Quobix"));
    QApplication::setOrganizationName(QStringLiteral("Quobix"));
    QApplication::setApplicationVersion(QStringLiteral(QUOBIX_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("ru.quobix.mac"));
    QtTranslations::install();
    // Closing the last window (the welcome window) must not end a tray application.
    QApplication::setQuitOnLastWindowClosed(false);

    // One copy per user: a second one would clean up temporary files the first is writing.
    const QStringList arguments = app.arguments().mid(1);
    AppInstance instance;
    switch (instance.claim(arguments)) {
    case AppInstance::Role::Primary:
        break;
    case AppInstance::Role::Forwarded:
        return 0;
    case AppInstance::Role::Failed:
        std::fputs("Quobix уже запущен, но не отвечает. Закройте его и попробуйте снова.\n", stderr);
        return 1;
    }

    Updater::shared().publicKey = updateKey;
    AppDelegate delegate;
    // Read before any default is registered; absent reads as false either way.
    ActivationPolicy::set(
        PrefStore::shared().boolValue(PrefKey::appDock) ? ActivationPolicy::Regular : ActivationPolicy::Accessory);
    QuitSignals::install();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    // Requests can arrive before start-up has run (a launcher that started us over the bus
    // calls at once); they wait for it, in order.
    bool launched = false;
    std::vector<std::function<void()>> waiting;
    const auto whenLaunched = [&launched, &waiting](std::function<void()> request) {
        if (launched)
            request();
        else
            waiting.push_back(std::move(request));
    };
    QObject::connect(&instance, &AppInstance::activated, &delegate,
        [&] { whenLaunched([&delegate] { delegate.applicationShouldHandleReopen(); }); });
    QObject::connect(&instance, &AppInstance::openRequested, &delegate,
        [&](const QStringList& urls) { whenLaunched([&delegate, urls] { delegate.openUrls(urls); }); });
    QObject::connect(&instance, &AppInstance::actionRequested, &delegate,
        [&](const QString& action) { whenLaunched([&delegate, action] { delegate.performDockAction(action); }); });

    const AppInstanceRequest request = AppInstanceRequest::fromArguments(arguments);
    QTimer::singleShot(0, &delegate, [&] {
        delegate.applicationDidFinishLaunching();
        if (!request.action.isEmpty())
            delegate.performDockAction(request.action);
        else if (!request.urls.isEmpty())
            delegate.openUrls(request.urls);
        launched = true;
        for (const std::function<void()>& next : std::exchange(waiting, {}))
            next();
    });
    return app.exec();
}

} // namespace Entry
