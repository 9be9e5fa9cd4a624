// The action dispatcher of the application delegate: hot keys and "quobix:" links become a
// HotAction and end here.
#include "app/shell/AppDelegate.h"

#include "app/controls/Toast.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/History.h"
#include "library/ClipboardWindow.h"
#include "library/HistoryWindow.h"
#include "record-ui/RecordingRoute.h"
#include "record-ui/VoiceRecorder.h"
#include "shots/PreviewWindow.h"

#include <QUrl>

#include <utility>

namespace {

// Shared by the pause and restart actions for the case when neither a screen recording nor a voice
// note is running.
const QString nothingRecording = QStringLiteral("Сейчас ничего не записывается");

// The commands a link can name, by lower-case host.
std::optional<HotAction> urlCommand(const QString& host)
{
    // Links reach only part of the actions. Pause, restart, restoring the last shot, the history
    // window, the desktop icons and the area shots with a preset follow-up have no name here, so
    // they remain out of reach of a link until a row is added.
    static const std::pair<const char*, HotAction> commands[] = {
        {"all-in-one", HotAction::allInOne},
        {"area", HotAction::area},
        {"last-area", HotAction::lastArea},
        {"screen", HotAction::screen},
        {"window", HotAction::window},
        {"timer", HotAction::timer},
        {"text", HotAction::text},
        {"clipboard", HotAction::clipboard},
        {"record-area", HotAction::recArea},
        {"record-window", HotAction::recWindow},
        {"record-screen", HotAction::recScreen},
        {"record-voice", HotAction::voice},
    };
    // The whole host has to match and case counts, so callers pass it in lower case, as openUrls()
    // does.
    for (const auto& [name, action] : commands) {
        if (host == QLatin1String(name))
            return action;
    }
    return std::nullopt;
}

// Builds an override from a default AfterShot with the given flag switched on. Passed to
// selectArea, it takes the place of the stored after-shot actions for that one capture.
AfterShot only(bool AfterShot::*field)
{
    AfterShot after;
    after.*field = true;
    return after;
}

} // namespace

void AppDelegate::completeRoutes()
{
    // The delegate owns `routes`, so they never outlive it.
    const auto fill = [this](std::function<void()>& route, void (AppDelegate::*method)()) {
        // An entry that is already set stays, so a replacement route survives and only the gaps
        // get the delegate's own method. This has to run before run() is used, because calling an
        // empty std::function throws.
        if (!route)
            route = [this, method] { (this->*method)(); };
    };
    fill(routes.showAllInOne, &AppDelegate::showAllInOne);
    fill(routes.toggleDesktopIcons, &AppDelegate::toggleDesktopIcons);
    // Filled separately because it carries the override argument, while fill() handles only routes
    // without parameters.
    if (!routes.selectArea)
        routes.selectArea = [this](std::optional<AfterShot> override) { selectArea(override); };
    fill(routes.captureLastArea, &AppDelegate::captureLastArea);
    fill(routes.captureScreen, &AppDelegate::captureScreen);
    fill(routes.captureWindow, &AppDelegate::captureWindow);
    fill(routes.captureTimed, &AppDelegate::captureTimed);
    fill(routes.captureText, &AppDelegate::captureText);
    fill(routes.recordArea, &AppDelegate::recordArea);
    fill(routes.recordWindow, &AppDelegate::recordWindow);
    fill(routes.recordScreen, &AppDelegate::recordScreen);
    fill(routes.recordVoice, &AppDelegate::recordVoice);
    fill(routes.togglePause, &AppDelegate::togglePause);
    fill(routes.restartRecording, &AppDelegate::restartRecording);
}

// Capture and recording actions go through `routes`, so they can be replaced one by one. The
// history, clipboard and preview windows and the voice note's pause are driven directly.
void AppDelegate::run(HotAction action)
{
    // Both states are read before the action starts; only the pause and restart cases use them.
    const bool screenRecording = RouteCommand::hasRecording(route->state());
    const bool voiceRecording = route->voice().isActive();
    // There is no default branch, so a new HotAction does nothing here until it gets its own case.
    switch (action) {
    case HotAction::allInOne:
        routes.showAllInOne();
        break;
    case HotAction::toggleIcons:
        routes.toggleDesktopIcons();
        break;
    case HotAction::restoreLast:
        // The history may hold no shot; then the message tells the user where to switch it on
        // instead of opening an empty preview.
        if (const std::optional<Shot> shot = History::latest())
            preview->show(*shot);
        else
            Toast::show(QStringLiteral("История пуста: включите её в настройках, раздел «Дополнительно»"));
        break;
    case HotAction::openHistory:
        // The same key opens and closes the window, depending on whether it is open now. The
        // clipboard case works alike.
        if (history->isOpen())
            history->close();
        else
            history->show();
        break;
    case HotAction::clipboard:
        if (clipboard->isOpen())
            clipboard->close();
        else
            clipboard->show();
        break;
    case HotAction::area:
        // An empty override leaves the follow-up to the stored preferences; the cases below with
        // only() each name one instead.
        routes.selectArea(std::nullopt);
        break;
    case HotAction::lastArea:
        routes.captureLastArea();
        break;
    case HotAction::screen:
        routes.captureScreen();
        break;
    case HotAction::window:
        routes.captureWindow();
        break;
    case HotAction::timer:
        routes.captureTimed();
        break;
    case HotAction::areaCopy:
        routes.selectArea(only(&AfterShot::copy));
        break;
    case HotAction::areaSave:
        routes.selectArea(only(&AfterShot::save));
        break;
    case HotAction::areaUpload:
        routes.selectArea(only(&AfterShot::upload));
        break;
    case HotAction::areaAnnotate:
        routes.selectArea(only(&AfterShot::annotate));
        break;
    case HotAction::areaPin:
        routes.selectArea(only(&AfterShot::pin));
        break;
    case HotAction::text:
        routes.captureText();
        break;
    case HotAction::recArea:
        routes.recordArea();
        break;
    case HotAction::recWindow:
        routes.recordWindow();
        break;
    case HotAction::recScreen:
        routes.recordScreen();
        break;
    case HotAction::recPause:
        // The screen recording comes first: if both were active, this key would pause that one and
        // leave the voice note running.
        if (screenRecording)
            routes.togglePause();
        else if (voiceRecording)
            route->voice().togglePause();
        else
            Toast::show(nothingRecording);
        break;
    // During a voice note alone the key is silently ignored; the message appears only when nothing
    // is being recorded.
    case HotAction::recRestart:
        // A voice note is not restarted.
        if (screenRecording)
            routes.restartRecording();
        else if (!voiceRecording)
            Toast::show(nothingRecording);
        break;
    case HotAction::voice:
        routes.recordVoice();
        break;
    }
}

void AppDelegate::openUrls(const QStringList& urls)
{
    // QStringList::first() requires a non-empty list, so this check has to come before it.
    if (urls.isEmpty())
        return;
    // Only the first link counts; path, query and fragment are not read.
    const QUrl url(urls.first());
    // Links of another scheme are dropped without a message, even when link control is switched
    // off.
    if (url.scheme().compare(QLatin1String("quobix"), Qt::CaseInsensitive) != 0)
        return;
    // Checked before the command is looked up, so with the setting off every quobix link gets the
    // same message, whether or not its command exists.
    if (!defaults.boolValue(PrefKey::urlEnabled)) {
        Toast::show(QStringLiteral("Управление через URL-схему выключено в настройках"));
        return;
    }
    // The command is the host part: a host of "Record-Area" becomes "record-area", yields recArea
    // and ends in routes.recordArea(). A link without the two slashes has an empty host, so it
    // matches no command and gets the message below.
    const std::optional<HotAction> action = urlCommand(url.host().toLower());
    if (!action) {
        Toast::show(QStringLiteral("Нет такой команды Quobix"));
        return;
    }
    // From here a link behaves just like the hot key of the same action, including its toggling
    // and its replaceable routes.
    run(*action);
}
