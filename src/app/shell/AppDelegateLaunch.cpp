// Start-up of the application delegate: the ordered launch and the wiring of every
// controller's callbacks to the delegate. Every callback holds the delegate weakly.
#include "app/shell/AppDelegate.h"

#include "agent/AgentServer.h"
#include "agent/AgentSetup.h"
#include "agent/AgentTools.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "capture/History.h"
#include "capture/ShotCopies.h"
#include "editor/VideoEditor.h"
#include "library/ClipStore.h"
#include "library/ClipboardWindow.h"
#include "library/HistoryWindow.h"
#include "platform/StatusItem.h"
#include "record-ui/RecordingRoute.h"
#include "recording/AutoZoom.h"
#include "settings/SettingsWindow.h"
#include "settings/WelcomeWindow.h"
#include "shots/PinBoard.h"
#include "shots/PreviewWindow.h"
#include "shots/QuickAccess.h"
#include "update/Updater.h"

#include <QMenu>

namespace {

// Wraps a member call so that it does nothing once the delegate is gone.
template <class... Args>
auto weakly(AppDelegate* delegate, void (AppDelegate::*method)(Args...))
{
    // The QPointer turns null when the delegate is destroyed, so a callback that a controller
    // still holds then returns quietly. The parameter list is deduced from the method pointer, so
    // the lambda takes just what the method takes: for askSignIn that is one
    // std::function<void()>. Only void, non-const methods fit; callbacks that return a value are
    // written out by hand.
    return [self = QPointer<AppDelegate>(delegate), method](Args... args) {
        if (self)
            (self.data()->*method)(std::forward<Args>(args)...);
    };
}

} // namespace

// The order matters throughout: objects are created before they are handed on, callbacks are set
// before the window or service that uses them is shown or started, and shortcuts come after the
// menu that displays them.
void AppDelegate::applicationDidFinishLaunching()
{
    // Shot copies of an earlier run: nothing points to them any more.
    ShotCopies::removeAll();
    // The item has to exist from here on: showStatusIcon() and buildMenu() dereference it, and
    // wireControllers() passes its pointer to the recording route.
    statusItem = makeStatusItem();
    showStatusIcon();
    // Registered before the recordings folder is asked for on the next line. showStatusIcon() has
    // already run, which is why it checks for an absent value itself.
    RecSettings::registerDefaults();
    AutoZoom::cleanRecordingsFolder(RecSettings::folder());
    // Fills `menu` and `hotItems`. wireControllers() hands the menu to the route, and
    // applyHotkeys() writes key texts onto the items, so both have to come later.
    buildMenu();
    wireControllers();
    // The actions are set before the window is shown, so its buttons work from the first click.
    wireWelcome();
    welcome->show();
    wirePanels();
    ClipStore::shared().start();
    wireSettings();
    // showStatusIcon() decided visibility before the defaults were registered; this applies the
    // preference again with them in place.
    applyMenuIconPreference();
    History::secure();
    // A histDays of 0 or less skips the purge, so nothing is removed by age at launch.
    if (defaults.intValue(PrefKey::histDays) > 0)
        History::purge();
    // Needs the items from buildMenu(): with an empty `hotItems` the shortcuts would still be
    // registered, but the menu would not show them.
    applyHotkeys();
    // Wired before start(), so a release found early already has its handler and its busy check.
    wireUpdater();
    Updater::shared().start();
    // A plain pointer: the delegate goes on owning the editor. It is set before the server
    // refresh, so the tools have their editor by then.
    AgentTools::shared().setEditor(videoEditor.get());
    AgentServer::shared().refresh();
}

void AppDelegate::wireControllers()
{
    const QPointer<AppDelegate> self(this);
    // askSignIn takes a continuation, and weakly() forwards it unchanged, so the preview can say
    // what should follow the sign-in.
    preview->signIn = weakly(this, &AppDelegate::askSignIn);
    videoEditor->recordMore = weakly(this, &AppDelegate::recordMore);
    videoEditor->signIn = weakly(this, &AppDelegate::askSignIn);
    // The recording route's windows, the recorder and the lesson bar call the route itself.
    route->wire();
    // Both pointers are borrowed and stay owned by the delegate, so buildMenu() must have run, or
    // the route would be given a null menu.
    route->setTray(statusItem.get(), menu.get());
}

void AppDelegate::wireWelcome()
{
    const QPointer<AppDelegate> self(this);
    WelcomeWindow::Actions actions;
    // Written by hand because the button supplies no argument. The empty override leaves the
    // after-shot actions to the stored preferences.
    actions.area = [self] {
        if (self)
            self->selectArea(std::nullopt);
    };
    actions.window = weakly(this, &AppDelegate::captureWindow);
    actions.screen = weakly(this, &AppDelegate::captureScreen);
    actions.recArea = weakly(this, &AppDelegate::recordArea);
    actions.recWindow = weakly(this, &AppDelegate::recordWindow);
    actions.recScreen = weakly(this, &AppDelegate::recordScreen);
    actions.account = weakly(this, &AppDelegate::accountAction);
    // Returns a value, so weakly() cannot wrap it; once the delegate is gone the title is empty.
    actions.accountTitle = [self] { return self ? self->accountTitle() : QString(); };
    actions.settings = [self] {
        if (!self)
            return;
        self->welcome->orderOut();
        self->settings->show(SettingsPage::recording, false);
    };
    welcome->setActions(std::move(actions));
}

void AppDelegate::wirePanels()
{
    const QPointer<AppDelegate> self(this);
    quick->onAnnotate = [self](Shot shot) {
        if (self)
            self->preview->show(shot);
    };
    quick->onPin = [self](Shot shot) {
        if (!self)
            return;
        // Turns pixels into logical size: an 800 by 600 image at scale 2 is pinned at 400 by 300.
        // A zero or negative scale counts as 1, which also avoids dividing by zero.
        const double scale = shot.scale > 0 ? shot.scale : 1;
        self->pins->pin(shot.image, QSizeF(shot.image.width() / scale, shot.image.height() / scale));
    };
    quick->onUpload = [self](Shot shot, std::function<void()> done) {
        if (self)
            self->upload(shot, std::move(done));
    };
    quick->onEditVideo = [self](QString file) {
        if (self)
            self->videoEditor->add(file);
    };
    quick->signIn = weakly(this, &AppDelegate::askSignIn);

    // Opening a shot from the history brings it back as a quick-access card, while annotating it
    // goes straight to the preview window.
    history->onOpenShot = [self](Shot shot) {
        if (self)
            self->quick->show(shot);
    };
    history->onOpenVideo = [self](QString file, double seconds) {
        if (self)
            self->quick->showEarlier(file, seconds);
    };
    history->onAnnotate = [self](Shot shot) {
        if (self)
            self->preview->show(shot);
    };
    history->onEditVideo = [self](QString file) {
        if (self)
            self->videoEditor->open(file);
    };

    clipboard->onSettings = [self] {
        if (!self)
            return;
        self->welcome->orderOut();
        self->settings->show(SettingsPage::clipboard, false);
    };
}

void AppDelegate::wireSettings()
{
    const QPointer<AppDelegate> self(this);
    SettingsWindow::Actions actions;
    actions.hotkeysChanged = weakly(this, &AppDelegate::applyHotkeys);
    // Suspending releases every registered combination. Resuming goes through applyHotkeys(),
    // which reads the stored combinations again, so a change made in between takes effect.
    actions.suspendHotkeys = [self](bool suspend) {
        if (!self)
            return;
        if (suspend)
            self->dropHotkeys();
        else
            self->applyHotkeys();
    };
    actions.menuIconChanged = weakly(this, &AppDelegate::applyMenuIconPreference);
    actions.signIn = [self] {
        // The empty continuation means nothing follows this sign-in.
        if (self)
            self->askSignIn({});
    };
    actions.signOut = weakly(this, &AppDelegate::signOut);
    settings->setActions(std::move(actions));
    // "Подключить" on the advanced page writes the bridge's entry into that AI client's file.
    settings->connectClient = [](const QString& client) -> std::optional<QString> {
        // An empty result means success; otherwise it is the message to show. Codex has its own
        // call, and other clients are looked up by exact name in jsonAgents().
        if (client == u"Codex") {
            const Result<std::monostate> written = AgentSetup::connectCodex();
            return written.ok() ? std::nullopt : std::optional<QString>(written.error().message);
        }
        for (const AgentSetup::JSONAgent& agent : AgentSetup::jsonAgents()) {
            if (agent.name != client)
                continue;
            const Result<std::monostate> written = AgentSetup::connect(agent);
            return written.ok() ? std::nullopt : std::optional<QString>(written.error().message);
        }
        // Reached only when the name is neither Codex nor in the list; a failed write returns its
        // own message above.
        return QStringLiteral("Не получилось подключить %1").arg(client);
    };
}

void AppDelegate::wireUpdater()
{
    const QPointer<AppDelegate> self(this);
    Updater& updater = Updater::shared();
    // Once the delegate is gone the answer is false, so the updater is not held back.
    updater.isBusy = [self] { return self && self->isBusy(); };
    updater.onFound = [self](const Updater::Release& release) {
        // A release found while recording waits in the menu instead of interrupting.
        if (self && !self->isBusy())
            Updater::shared().offer(release);
    };
}
