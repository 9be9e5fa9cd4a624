/*
 * Decides whether a capture may start and leads the user through granting access when it may not.
 * A refusal takes one of three ways in hasAccess(): the first under an application version resets
 * the stored decisions and asks the system, the first of a later run just asks, and a further one
 * in the same run shows the alert. The version is remembered in the preferences, while `asked`
 * lasts only as long as the object.
 */
#include "capture/PermissionGate.h"

#include "app/controls/Alert.h"
#include "app/controls/Toast.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/Capture.h"
#include "platform/ScreenAccess.h"
#include "platform/SystemSound.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

const QString kDefaultAppId = u"ru.quobix.mac"_s;
const QString kOpenSettings = u"Открыть настройки"_s;
const QString kReset = u"Сбросить разрешение"_s;
const QString kLater = u"Позже"_s;

// In this order: the screen first, then the microphone.
const QStringList kServices {u"ScreenCapture"_s, u"Microphone"_s};

QString appId()
{
    // The desktop file name serves as the identifier for resets; the constant stands in when none
    // is set.
    const QString id = QGuiApplication::desktopFileName();
    return id.isEmpty() ? kDefaultAppId : id;
}

// Asking for the window list is what makes a system with the permission register the
// application; the answer, and a failure, are of no use here.
QCoro::Task<> askForShareable()
{
    QCoro::Task<CaptureResult<ShareableContent>> asking = Capture::shareable();
    const CaptureResult<ShareableContent> answer = co_await asking;
    (void)answer;
}

} // namespace

bool PermissionGate::hasAccess()
{
    if (ScreenAccess::shared().preflight())
        return true;
    const QString version = QCoreApplication::applicationVersion();
    if (PrefStore::shared().contains(PrefKey::permResetFor)
        && PrefStore::shared().string(PrefKey::permResetFor) == version) {
        // The system has been asked in this run already, so the user gets the explanation instead
        // of a second request.
        if (asked) {
            askForPermission();
        } else {
            asked = true;
            requestScreen();
        }
    } else {
        // The first refusal under a new version: the decisions stored for the old one are
        // likely stale.
        PrefStore::shared().set(PrefKey::permResetFor, version);
        // Resetting comes before requesting, so that the new request is not answered from an old
        // decision.
        resetPermissions();
        asked = true;
        requestScreen();
    }
    return false;
}

void PermissionGate::requestScreen()
{
    ScreenAccess::shared().request();
    // The returned task is dropped on purpose: the coroutine runs on by itself and the caller does
    // not wait for the answer.
    askForShareable();
}

void PermissionGate::resetPermissions()
{
    for (const QString& service : kServices)
        ScreenAccess::shared().reset(service, appId());
}

void PermissionGate::openScreenSettings()
{
    ScreenAccess::shared().openSettings();
}

void PermissionGate::askForPermission()
{
    const QString explanation = u"Откройте настройки и включите Quobix в списке «Запись экрана и системного звука»."_s
        + u"\n\n"_s
        + u"Quobix нет в списке? Нажмите «+» под списком, выберите Quobix в папке «Программы» и перезапустите Quobix."_s
        + u"\n\n"_s
        + u"Quobix в списке уже включена, а это окно всё равно появляется? Нажмите «Сбросить разрешение»."_s;
    // The answer is the position in the button list: 0 opens the settings, 1 resets, and anything
    // else ends here. Reordering the buttons means changing the tests below.
    const int answer
        = Alert(u"Нужно разрешение на запись экрана"_s, explanation, {kOpenSettings, kReset, kLater}).run();
    if (answer == 0) {
        openScreenSettings();
        return;
    }
    if (answer != 1)
        return;
    // The same order as in hasAccess(). The second alert then covers both outcomes, as it is not
    // known here whether the system showed its own prompt.
    resetPermissions();
    requestScreen();
    const QString next = u"Если система спросила разрешение — нажмите «Открыть настройки системы» и включите Quobix."_s
        + u"\n\n"_s
        + u"Если не спросила: в настройках нажмите «+» под списком, выберите Quobix в папке «Программы», включите её и перезапустите Quobix."_s;
    if (Alert(u"Старое разрешение сброшено"_s, next, {kOpenSettings, kLater}).run() == 0)
        openScreenSettings();
}

void PermissionGate::report(std::optional<CaptureError> error)
{
    // An empty optional is not equal to noPermission, so a failure without a code goes on to the
    // beep and the toast.
    if (error == CaptureError::noPermission) {
        askForPermission();
        return;
    }
    SystemSound::beep();
    Toast::show(u"Не получилось снять экран — попробуйте ещё раз"_s);
}
