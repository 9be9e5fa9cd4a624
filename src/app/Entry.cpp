#include "app/Entry.h"

#include "agent/MCPBridge.h"
#include "app/AppDelegate.h"
#include "app/PrefKeys.h"
#include "app/PrefStore.h"
#include "platform/ActivationPolicy.h"
#include "platform/AppInstance.h"
#include "platform/AppInstanceRequest.h"
#include "platform/QuitSignals.h"

#include <QApplication>
#include <QTimer>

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

int run(int argc, char** argv)
{
    // The bridge runs for AI clients without a display, a window or the preferences.
    if (wantsBridge(argc, argv))
        MCPBridge::run();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quobix"));
    QApplication::setOrganizationName(QStringLiteral("Quobix"));
    QApplication::setApplicationVersion(QStringLiteral(QUOBIX_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("ru.quobix.mac"));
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

    AppDelegate delegate;
    // Read before any default is registered; absent reads as false either way.
    ActivationPolicy::set(PrefStore::shared().boolValue(PrefKey::appDock) ? ActivationPolicy::Regular
                                                                          : ActivationPolicy::Accessory);
    QuitSignals::install();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    QObject::connect(&instance, &AppInstance::activated, &delegate, &AppDelegate::applicationShouldHandleReopen);
    QObject::connect(&instance, &AppInstance::openRequested, &delegate, &AppDelegate::openUrls);
    QObject::connect(&instance, &AppInstance::actionRequested, &delegate, &AppDelegate::performDockAction);

    const QStringList urls = AppInstanceRequest::fromArguments(arguments).urls;
    QTimer::singleShot(0, &delegate, [&delegate, urls] {
        delegate.applicationDidFinishLaunching();
        if (!urls.isEmpty())
            delegate.openUrls(urls);
    });
    return app.exec();
}

} // namespace Entry
