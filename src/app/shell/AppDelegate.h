#pragma once

#include "app/base/Result.h"
#include "app/hotkeys/HotAction.h"
#include "app/hotkeys/Hotkey.h"
#include "app/prefs/AfterShot.h"
#include "app/shell/AppParts.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AllInOne;
class AreaSelector;
class CaptureFailure;
class ClipboardWindow;
class Countdown;
class CursorLog;
class FreezeFrame;
class HistoryWindow;
struct InterruptedRecording;
class LessonBar;
class PermissionGate;
class PinBoard;
class PreviewWindow;
class PrefStore;
class QAction;
class QMenu;
class QuickAccess;
class RecordControls;
struct RecordSteps;
class RecordFrame;
class RecordingRoute;
class RecordHUD;
class Recorder;
class SettingsWindow;
class Shot;
class StatusItem;
class VideoEditor;
class VoiceRecorder;
class WelcomeWindow;
class WindowPicker;
enum class CaptureError;
struct Lesson;
struct RecordTarget;
struct RecordingState;
struct ScreenInfo;
struct ShotSteps;
struct TextCaptureSwitches;

// The application's central controller: it owns every long-lived controller, the tray item
// and its menu, starts everything up in order and shuts it down. Its methods are split by
// route into the folders of the subsystems they drive; what a route can do without the
// delegate lives in plain functions and small classes of those folders. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(AppParts parts = {});
    ~AppDelegate() override;

    // Start-up, once the event loop runs.
    void applicationDidFinishLaunching();
    // Quit, from aboutToQuit.
    void applicationWillTerminate();
    // A second launch or a launcher click while running.
    void applicationShouldHandleReopen();
    // "quobix:" links handed to the application.
    void openUrls(const QStringList& urls);
    // A desktop-entry action.
    void performDockAction(const QString& action);

    // Menu actions.
    void showWelcome();
    void showHistory();
    void showClipboard();
    void showAbout();
    void showSettings();
    void checkUpdates();
    void updateTapped();
    void openRecordingsFolder();
    void showHelp();

    // Whether recording or a voice note would be lost by a restart.
    bool isBusy() const;

    // Hot keys (bound from the stored shortcuts).
    void applyHotkeys();
    void dropHotkeys();

    // The one entry of hot keys and "quobix:" links: performs the action on the main thread.
    void run(HotAction action);

    // The status menu: refreshed before every opening. The launcher's quick list is built anew
    // on every request. `icon` gives a menu image by symbol name (null when there is none).
    void menuNeedsUpdate();
    std::unique_ptr<QMenu> dockMenu();
    static QIcon icon(const QString& symbol);

    // Screenshot route.
    void selectArea(std::optional<AfterShot> override);
    void captureWindow();
    void captureScreen();
    void upload(const Shot& shot, std::function<void()> then);
    void showAllInOne();
    void captureArea();
    void captureLastArea();
    void captureTimed();
    void captureText();
    void textFromPhoto();
    void openImage();
    void pinImage();
    void toggleDesktopIcons();
    // The stored last area ("shot.lastArea") when it parses into a non-empty rectangle.
    std::optional<QRectF> lastArea() const;

    // ---- Screenshot route (shots/AppDelegateShots.cpp, shots/AppDelegateDeliver.cpp) ----
    // A capture the route awaits: the raw image, or why there is none.
    using ShotCapture = std::function<QCoro::Task<Result<QImage, CaptureFailure>>()>;
    // After `delayMs`, awaits `capture` in a main-thread task and delivers its image taken at
    // `scale`, or reports its failure. Returns at once.
    void grab(std::uint64_t delayMs, double scale, std::optional<AfterShot> override, ShotCapture capture);
    // Finishes the image, stores it in the history, chimes, then runs the after-shot actions
    // (the override's, else the stored ones) in their fixed order.
    void deliver(const QImage& image, double scale, std::optional<AfterShot> override);
    // The same for a shot already finished.
    void deliver(const Shot& shot, std::optional<AfterShot> override);
    // The outside effects of a delivery; tests replace them to watch it.
    ShotSteps& shotSteps();
    // ---- end of screenshot route ----

    // Permission gate (capture/AppDelegatePermission.cpp): the gate's own calls, as every
    // capture and recording route asks them (see capture/PermissionGate.h).
    bool hasAccess();
    void requestScreen();
    void resetPermissions();
    void openScreenSettings();
    void askForPermission();
    void report(std::optional<CaptureError> error);

    // Account.
    void askSignIn(std::function<void()> then);
    void accountAction();
    void accountTapped();
    void openCloud();
    QString accountTitle() const;
    void signOut();

    // ---- Recording and lesson routes (record-ui/RecordingRoute*.cpp; each a forward) ----
    void recordArea();
    void recordWindow();
    void recordScreen();
    void recordVoice();
    void togglePause();
    void restartRecording();
    void stopRecording();
    void discardRecording();
    void retakeLessonPart();
    void assembleLesson();
    void endLesson();
    void selectRecordArea();
    void recordMore();
    void startLesson();
    void editVideo();
    // Refills the "Уроки" submenu.
    void fillLessons();
    void resumeLesson(const QString& folder);
    void openLessonsFolder();
    void finishLessonPart(const QString& file, double durationSec);
    void recordingInterrupted(const InterruptedRecording& ended);
    void recordStart(const RecordTarget& target, bool toEditor);
    void recordCancelled();
    void pauseFromControls();
    void finishRecordingsBeforeQuit();
    void refreshRecordingClock();
    // The route itself, and what it holds, for the tests to look at and to replace its
    // outside effects.
    RecordingRoute& recordingRoute() const { return *route; }
    RecordSteps& recordSteps();
    RecordControls& recordControls() const;
    Countdown& countdownOverlay() const { return *countdown; }
    LessonBar& lessonBarView() const;
    VoiceRecorder& voiceRecorder() const;
    // ---- end of recording route ----

    // Shows or hides the tray item by "app.menuIcon".
    void applyMenuIconPreference();

    // What the shell shows and holds, for the tests to look at.
    enum class MenuItem { account, voice, lessons, timer, repeatArea, desktopIcons, update, updateSeparator };
    QMenu* statusMenu() const { return menu.get(); }
    StatusItem* trayItem() const { return statusItem.get(); }
    QAction* menuItem(MenuItem which) const;
    // The menu item of a hot-key action; null for actions without one.
    QAction* hotItem(HotAction action) const;
    const std::vector<Hotkey>& boundHotkeys() const { return hotkeys; }
    AreaSelector& areaSelector() const { return *selector; }
    FreezeFrame& freezeFrame() const { return *freeze; }
    QuickAccess& quickAccess() const { return *quick; }
    HistoryWindow& historyWindow() const { return *history; }
    ClipboardWindow& clipboardWindow() const { return *clipboard; }
    RecordHUD& recordHud() const;
    PermissionGate& permissionGate() const { return *gate; }
    RecordingState& recordingState() const;
    // Whether frozen screens are being prepared for a selection; tests set it to stand for a
    // slow preparation.
    bool isPreparingFreeze() const { return freezing; }
    void setPreparingFreeze(bool preparing) { freezing = preparing; }

private:
    // The fields, in the order of their roles.
    std::unique_ptr<StatusItem> statusItem;
    std::vector<Hotkey> hotkeys;
    std::unique_ptr<AreaSelector> selector;
    std::unique_ptr<WindowPicker> picker;
    std::unique_ptr<PreviewWindow> preview;
    QAction* account = nullptr;
    std::unique_ptr<WelcomeWindow> welcome;
    QAction* voiceItem = nullptr;
    std::unique_ptr<AllInOne> allInOne;
    std::unique_ptr<VideoEditor> videoEditor;
    QAction* lessonsItem = nullptr;
    std::unique_ptr<SettingsWindow> settings;
    std::unique_ptr<QuickAccess> quick;
    std::unique_ptr<FreezeFrame> freeze;
    std::map<HotAction, QAction*> hotItems;
    QAction* timerItem = nullptr;
    std::unique_ptr<Countdown> countdown;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<PinBoard> pins;
    std::unique_ptr<HistoryWindow> history;
    std::unique_ptr<ClipboardWindow> clipboard;
    QAction* repeatItem = nullptr;
    QAction* desktopItem = nullptr;
    QAction* updateItem = nullptr;
    QAction* updateSeparator = nullptr;
    PrefStore& defaults;
    bool freezing = false;
    std::unique_ptr<PermissionGate> gate;
    // The recording and lesson routes, with their windows and state.
    std::unique_ptr<RecordingRoute> route;
    std::unique_ptr<ShotSteps> steps;

    // Gives the new status item its icon and tip and puts it up at once, unless the user
    // turned the icon off.
    void showStatusIcon();
    void buildMenu();
    void wireControllers();
    void wireWelcome();
    void wirePanels();
    void wireSettings();
    void wireUpdater();
    // The route's outside effects that reach the editor, the cards, the web service and the
    // settings window.
    void wireRecordingRoute();

    std::function<std::unique_ptr<StatusItem>()> makeStatusItem;

    // ---- Dispatcher (AppDelegateRun.cpp) ----
    // The routes the dispatcher ends in; every entry is filled, by default with this
    // delegate's own method.
    AppRoutes routes;
    void completeRoutes();
    // ---- end of dispatcher ----

    // Freezes the screens for a selection; false, with the failure reported, when they could
    // not be taken or the delegate went meanwhile.
    static QCoro::Task<bool> showFrozen(QPointer<AppDelegate> self);
    // The frozen-screen selection of selectArea().
    static QCoro::Task<> frozenSelection(QPointer<AppDelegate> self, std::optional<AfterShot> override);
    void frozenSelected(const QRectF& rect, std::optional<AfterShot> override);
    // The text capture's selection on frozen screens, and its end on `rect`.
    static QCoro::Task<> textSelection(QPointer<AppDelegate> self);
    void textSelected(const QRectF& rect, TextCaptureSwitches switches);
};
