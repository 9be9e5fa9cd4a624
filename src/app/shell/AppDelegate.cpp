/*
 * Owns long-lived parts of the application and answers menu and system requests by passing them on
 * to those parts. The constructor takes what is handed in through AppParts, builds several parts
 * when they are left empty, and joins the recording route to the shared countdown, selector,
 * picker and gate. menuItem() and hotItem() give access to the menu's actions. On quitting,
 * applicationWillTerminate() finishes recordings, stops the agent server, flushes the clip store
 * and removes the shot copies, in that order.
 */
#include "app/shell/AppDelegate.h"

#include "agent/AgentServer.h"
#include "app/controls/OpenFolder.h"
#include "app/controls/Toast.h"
#include "app/look/Brand.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "capture/AllInOne.h"
#include "capture/AreaSelector.h"
#include "capture/Countdown.h"
#include "capture/FreezeFrame.h"
#include "capture/PermissionGate.h"
#include "capture/ShotCopies.h"
#include "capture/WindowPicker.h"
#include "cloud/ServiceAddress.h"
#include "editor/VideoEditor.h"
#include "library/ClipStore.h"
#include "library/ClipboardWindow.h"
#include "library/HistoryWindow.h"
#include "platform/ActivationPolicy.h"
#include "platform/OwnWindowOrder.h"
#include "platform/StatusItem.h"
#include "platform/Workspace.h"
#include "record-ui/RecordingRoute.h"
#include "record-ui/VoiceRecorder.h"
#include "recording/Recorder.h"
#include "settings/SettingsWindow.h"
#include "settings/WelcomeWindow.h"
#include "shots/PinBoard.h"
#include "shots/PreviewWindow.h"
#include "shots/QuickAccess.h"
#include "shots/ShotSteps.h"
#include "update/Updater.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <qcorotask.h>

namespace {

// The notice when no browser takes the help page at `page`.
QString noBrowserText(const QUrl& page)
{
    return QStringLiteral("Справка не открылась: нет браузера. Её адрес: ") + page.toString(QUrl::FullyEncoded);
}

// Keeps a part the caller handed in and builds one only for a null pointer, so T needs a default
// constructor.
template <class T>
std::unique_ptr<T> orNew(std::unique_ptr<T> given)
{
    return given ? std::move(given) : std::make_unique<T>();
}

// The owner becomes the QObject parent and deletes the item, so the members can be raw pointers.
QAction* newMenuItem(QObject* owner, const QString& title)
{
    auto* item = new QAction(title, owner);
    return item;
}

} // namespace

// Defaulted here, where the included headers make the owned classes complete, as unique_ptr needs
// to delete them.
AppParts::AppParts() = default;
AppParts::AppParts(AppParts&&) noexcept = default;
AppParts::~AppParts() = default;

// The route receives references to countdown, selector, picker and gate, so these must be declared
// before it in the class: members are initialised in declaration order, not list order, and
// destroyed in reverse. The recorder and voice parts go to the route as given, null included.
AppDelegate::AppDelegate(AppParts parts)
    : selector(std::make_unique<AreaSelector>())
    , picker(std::make_unique<WindowPicker>())
    , preview(orNew(std::move(parts.preview)))
    , account(newMenuItem(this, QString()))
    , welcome(orNew(std::move(parts.welcome)))
    , allInOne(std::make_unique<AllInOne>())
    , videoEditor(orNew(std::move(parts.videoEditor)))
    , lessonsItem(newMenuItem(this, QStringLiteral("Уроки")))
    , settings(orNew(std::move(parts.settings)))
    , quick(orNew(std::move(parts.quick)))
    , freeze(std::make_unique<FreezeFrame>())
    , timerItem(newMenuItem(this, QString()))
    , countdown(std::make_unique<Countdown>())
    , pins(orNew(std::move(parts.pins)))
    , history(orNew(std::move(parts.history)))
    , clipboard(orNew(std::move(parts.clipboard)))
    , repeatItem(newMenuItem(this, QStringLiteral("Снять прошлую область")))
    , desktopItem(newMenuItem(this, QString()))
    , updateItem(newMenuItem(this, QString()))
    , updateSeparator(newMenuItem(this, QString()))
    , defaults(PrefStore::shared())
    , gate(std::make_unique<PermissionGate>())
    , route(std::make_unique<RecordingRoute>(RecordingRoute::Shared {*countdown, *selector, *picker, *gate},
          std::move(parts.recorder), std::move(parts.voice)))
    , steps(std::make_unique<ShotSteps>(ShotSteps::standard()))
    , makeStatusItem(std::move(parts.makeStatusItem))
    , routes(std::move(parts.routes))
{
    completeRoutes();
    wireRecordingRoute();
    updateSeparator->setSeparator(true);
    OwnWindowOrder::install();
    // The constructor thus leaves makeStatusItem callable even when the caller gave no factory.
    if (!makeStatusItem)
        makeStatusItem = [] { return std::make_unique<StatusItem>(); };
}

AppDelegate::~AppDelegate()
{
    // The tray item refers to the menu; let it go first.
    statusItem.reset();
}

void AppDelegate::applicationWillTerminate()
{
    finishRecordingsBeforeQuit();
    AgentServer::shared().stop();
    ClipStore::shared().flush();
    ShotCopies::removeAll();
}

void AppDelegate::applicationShouldHandleReopen()
{
    welcome->show();
}

void AppDelegate::showWelcome()
{
    welcome->show();
}

void AppDelegate::showHistory()
{
    history->show();
}

void AppDelegate::showClipboard()
{
    clipboard->show();
}

void AppDelegate::showAbout()
{
    ActivationPolicy::activateIgnoringOthers();
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("О программе Quobix"));
    box.setIconPixmap(QPixmap::fromImage(Brand::mark(84, box.devicePixelRatioF())));
    box.setText(QStringLiteral("<b>Quobix</b>"));
    box.setInformativeText(QStringLiteral("Версия %1").arg(QApplication::applicationVersion()));
    // Wide enough for the whole title in the frame.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(320, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
            grid->columnCount());
    // exec() runs its own event loop until the box closes, so the box can live on the stack.
    box.exec();
}

void AppDelegate::showSettings()
{
    if (welcome->window())
        welcome->orderOut();
    settings->show(std::nullopt, false);
}

void AppDelegate::checkUpdates()
{
    // The lambda captures nothing and takes self as a parameter: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement. The task is not awaited, so checkUpdates() returns once the check first suspends.
    [](QPointer<AppDelegate> self) -> QCoro::Task<> {
        if (self)
            co_await Updater::shared().check(true, false);
    }(this);
}

void AppDelegate::updateTapped()
{
    Updater& updater = Updater::shared();
    if (updater.available)
        updater.offer(*updater.available);
}

void AppDelegate::openRecordingsFolder()
{
    const QString folder = RecSettings::folder();
    // folder() only names the path, so it is made here before the file manager is asked to show
    // it.
    QDir().mkpath(folder);
    OpenFolder::show(folder);
}

void AppDelegate::showHelp()
{
    const Result<QUrl> help = ServiceAddress::page(QStringLiteral("mac/help"));
    if (!help.ok()) {
        Toast::show(help.error().message);
        return;
    }
    const QUrl page = help.value();
    // The page is captured by value, so the notice can name the address even after showHelp() has
    // returned.
    Workspace::open(page, this, [page] { Toast::show(noBrowserText(page)); });
}

bool AppDelegate::isBusy() const
{
    return route->isBusy();
}

QAction* AppDelegate::menuItem(MenuItem which) const
{
    switch (which) {
    case MenuItem::account:
        return account;
    case MenuItem::voice:
        return voiceItem;
    case MenuItem::lessons:
        return lessonsItem;
    case MenuItem::timer:
        return timerItem;
    case MenuItem::repeatArea:
        return repeatItem;
    case MenuItem::desktopIcons:
        return desktopItem;
    case MenuItem::update:
        return updateItem;
    case MenuItem::updateSeparator:
        return updateSeparator;
    }
    return nullptr;
}

QAction* AppDelegate::hotItem(HotAction action) const
{
    // find() adds nothing for an unknown action, which operator[] would; such an action gives
    // null.
    const auto found = hotItems.find(action);
    return found == hotItems.end() ? nullptr : found->second;
}

void AppDelegate::applyMenuIconPreference()
{
    // Has no effect until the status item exists, so the preference must be applied again after
    // creating it. Turning it off hides the item without destroying it.
    if (statusItem)
        statusItem->setVisible(defaults.boolValue(PrefKey::appMenuIcon));
}
