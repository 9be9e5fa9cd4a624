// The screen-recording permission gate and the reaction to a failed capture. X11 always
// grants, so the refusing cases run through a replacement of the platform's access.
#include "FakeGrabber.h"

#include "app/controls/Alert.h"
#include "app/controls/Toast.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/shell/AppDelegate.h"
#include "capture/CaptureError.h"
#include "capture/PermissionGate.h"
#include "capture/ScreenLayout.h"
#include "capture/Shot.h"
#include "platform/ScreenAccess.h"
#include "platform/SystemSound.h"
#include "shots/ShotSteps.h"
#include "support/AlertAnswers.h"
#include "support/ToastText.h"
#include "support/XTools.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Runs PermissionGate and the AppDelegate's report of a failed capture with the system's access,
// the alerts, the beep and the grabber replaced. Access, alerts and beep write into one shared
// log, so a test checks the order of the steps as well as which ones happened. The gate's answer
// turns on three inputs set by the table: whether access is granted, which version is stored under
// permResetFor, and whether it has already asked in this launch. The replacements are process-wide
// and are taken back when the fixture goes.
const QString kVersion = QStringLiteral("2.4.0");
// An expected alert is one string: title, text and buttons parted by " | ", with the buttons
// joined by commas. The comparison is exact, so a changed comma or line break in the app's text
// fails the test.
const QString kAsk = QStringLiteral(
    "Нужно разрешение на запись экрана | "
    "Откройте настройки и включите Quobix в списке «Запись экрана и системного звука».\n\n"
    "Quobix нет в списке? Нажмите «+» под списком, выберите Quobix в папке «Программы» и перезапустите Quobix.\n\n"
    "Quobix в списке уже включена, а это окно всё равно появляется? Нажмите «Сбросить разрешение». | "
    "Открыть настройки,Сбросить разрешение,Позже");
const QString kWasReset = QStringLiteral(
    "Старое разрешение сброшено | "
    "Если система спросила разрешение — нажмите «Открыть настройки системы» и включите Quobix.\n\n"
    "Если не спросила: в настройках нажмите «+» под списком, выберите Quobix в папке «Программы», включите её и "
    "перезапустите Quobix. | Открыть настройки,Позже");
const QString kToast = QStringLiteral("Не получилось снять экран — попробуйте ещё раз");

// The system's side of the permission, written down in one log with the alerts.
class FakeAccess final : public ScreenAccess {
public:
    explicit FakeAccess(QStringList& log)
        : log(log)
    {
        // Puts this object in place for the whole process, so the destructor has to take the
        // pointer back before the object is gone.
        ScreenAccess::replace(this);
    }
    ~FakeAccess() override { ScreenAccess::replace(nullptr); }

    bool preflight() override { return granted; }
    void request() override { log << "request"; }
    // Service and app id go into the log, so the cases can tell the two resets apart and check
    // their order.
    void reset(const QString& service, const QString& appId) override { log << "reset " + service + " " + appId; }
    bool openSettings() override
    {
        log << "settings";
        return true;
    }

    bool granted = false;

private:
    // Refers to the fixture's log, which must outlive this object.
    QStringList& log;
};

class PermissionGateTest : public testing::Test {
protected:
    PermissionGateTest()
    {
        // This is the version the gate compares with the stored one and stores after a reset.
        QCoreApplication::setApplicationVersion(kVersion);
        SystemSound::setBeepReplacement([this] { log << "beep"; });
    }
    ~PermissionGateTest() override
    {
        // The replacement captures the fixture, so it has to be removed before the fixture is
        // destroyed.
        SystemSound::setBeepReplacement({});
        QCoreApplication::setApplicationVersion(QString());
        // The store is shared, and a version left in it would change the gate's answer in a later
        // test.
        PrefStore::shared().remove(PrefKey::permResetFor);
        if (QWidget* toast = Toast::current())
            toast->close();
    }

    // Declared first because the alerts' callback and the access object both write into it; it is
    // also destroyed after them.
    QStringList log;
    AlertAnswers alerts {[this](Alert& alert) { log << "alert " + alert.message(); }};
    QStringList& answers = alerts.answers;
    QStringList& shownAlerts = alerts.shown;
    FakeAccess access {log};
    FakeGrabber grabber; // answers the window-list request that follows a system request
};

} // namespace

TEST_F(PermissionGateTest, DecidesByGrantStoredVersionAndEarlierRequest)
{
    struct Case {
        const char* name;
        bool granted;
        // No value means that the key is absent, which is the state before the first refusal.
        std::optional<QString> stored; // "perm.resetFor" before
        bool askedBefore;
        QStringList answers;
        bool expectedResult;
        QStringList expectedLog;
        std::optional<QString> storedAfter;
    };
    const QString reset1 = "reset ScreenCapture ru.quobix.mac";
    const QString reset2 = "reset Microphone ru.quobix.mac";
    const QString ask = "alert Нужно разрешение на запись экрана";
    const QString again = "alert Старое разрешение сброшено";
    // When access is granted the gate does nothing and leaves a stored version alone. When it is
    // refused and the stored version is missing or differs, as with 1.0 against 2.4.0, it resets
    // both services, makes the request and stores 2.4.0, without an alert. When the versions
    // match, the first refusal of a launch makes just the request, and a later one shows the
    // alert. Choosing the reset there repeats both resets and the request, then shows the second
    // alert.
    const Case cases[] = {
        {"granted", true, std::nullopt, true, {}, true, {}, std::nullopt},
        {"granted, other version stored", true, QString("1.0"), false, {}, true, {}, QString("1.0")},
        {"first refusal ever", false, std::nullopt, false, {}, false, {reset1, reset2, "request"}, kVersion},
        {"first refusal after an update", false, QString("1.0"), false, {}, false, {reset1, reset2, "request"},
            kVersion},
        {"update, even after a request this run", false, QString("1.0"), true, {}, false, {reset1, reset2, "request"},
            kVersion},
        {"new run of the same version", false, kVersion, false, {}, false, {"request"}, kVersion},
        {"again this run, later", false, kVersion, true, {"Позже"}, false, {ask}, kVersion},
        {"again this run, closed", false, kVersion, true, {}, false, {ask}, kVersion},
        {"again this run, settings", false, kVersion, true, {"Открыть настройки"}, false, {ask, "settings"}, kVersion},
        {"again this run, reset", false, kVersion, true, {"Сбросить разрешение", "Позже"}, false,
            {ask, reset1, reset2, "request", again}, kVersion},
        {"again this run, reset then settings", false, kVersion, true, {"Сбросить разрешение", "Открыть настройки"},
            false, {ask, reset1, reset2, "request", again, "settings"}, kVersion},
    };
    for (const Case& c : cases) {
        // Each case gets a new gate, as a new launch would; setAskedThisLaunch then puts in the
        // earlier request where the case wants one.
        PermissionGate gate;
        access.granted = c.granted;
        if (c.stored)
            PrefStore::shared().set(PrefKey::permResetFor, *c.stored);
        else
            PrefStore::shared().remove(PrefKey::permResetFor);
        gate.setAskedThisLaunch(c.askedBefore);
        answers = c.answers;
        log.clear();
        // The grabber lives through the whole table, so its calls are counted from here.
        const int requestsBefore = grabber.snapshots;

        EXPECT_EQ(gate.hasAccess(), c.expectedResult) << c.name;
        EXPECT_EQ(log, c.expectedLog) << c.name << ": " << log.join(" / ").toStdString();
        const bool stored = PrefStore::shared().contains(PrefKey::permResetFor);
        EXPECT_EQ(
            stored ? std::optional(PrefStore::shared().string(PrefKey::permResetFor)) : std::nullopt, c.storedAfter)
            << c.name;
        // A refusal leaves the flag set whichever way it went; a grant leaves it as it was.
        EXPECT_EQ(gate.askedThisLaunch(), c.askedBefore || !c.granted) << c.name;
        // Every system request is followed by one request for the window list.
        const int requests = int(c.expectedLog.count("request"));
        // The window-list request may arrive after hasAccess has returned, so it is waited for.
        // The exact comparison after it catches one request too many, and the wait keeps a late
        // one from being counted in the next case.
        EXPECT_TRUE(XTools::waitUntil([&] { return grabber.snapshots - requestsBefore >= requests; }, 3000)) << c.name;
        EXPECT_EQ(grabber.snapshots - requestsBefore, requests) << c.name;
    }
}

TEST_F(PermissionGateTest, AlertTextsAndButtons)
{
    AppDelegate delegate;
    // The first answer chooses the reset, which brings up the second alert, and the second answer
    // dismisses that one. One call thus shows both texts.
    answers = QStringList {"Сбросить разрешение", "Позже"};
    delegate.askForPermission();
    EXPECT_EQ(shownAlerts, (QStringList {kAsk, kWasReset}));
}

TEST_F(PermissionGateTest, ReportsAFailedCapture)
{
    AppDelegate delegate;
    struct Case {
        const char* name;
        // No value stands for a failure without a CaptureError of its own; it is reported just
        // like a missing display.
        std::optional<CaptureError> error;
        QStringList expectedLog;
        bool toast;
    };
    const Case cases[] = {
        {"no display", CaptureError::noDisplay, {"beep"}, true},
        {"the grab failed", std::nullopt, {"beep"}, true},
        {"no permission", CaptureError::noPermission, {"alert Нужно разрешение на запись экрана"}, false},
    };
    for (const Case& c : cases) {
        if (QWidget* toast = Toast::current())
            toast->close();
        // Finishes off the closed toast, so that its text is not read again in the case that
        // expects none.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        log.clear();
        answers = QStringList {"Позже"};
        delegate.report(c.error);
        EXPECT_EQ(log, c.expectedLog) << c.name;
        EXPECT_EQ(shownToastText(), c.toast ? kToast : QString()) << c.name;
    }
}
