#pragma once

#include "record-ui/RouteCommand.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

class AreaSelector;
class Countdown;
class KeyOverlay;
class LessonBar;
class PermissionGate;
class PrefStore;
class QMenu;
class RecordControls;
class RecordFrame;
class RecordHUD;
class Recorder;
class StackingWatch;
class StatusItem;
class VoiceRecorder;
class WindowPicker;
struct CursorLog;
struct InterruptedRecording;
struct RecordSteps;
struct RecordTarget;
struct RecordingState;
struct ScreenInfo;

// The screen-recording route from the command to the after-recording actions, the lesson
// routes and the voice-note command: one state machine (RouteState) that every entry point asks,
// the windows of a recording (panel, frame and veil, control bar, key overlay, lesson bar, the
// tray's pill) and their wiring. The application delegate forwards its recording commands here.
// One object for the whole run; main thread only. Rectangles are in desktop coordinates.
class RecordingRoute : public QObject {
    Q_OBJECT
public:
    // What the route shares with the screenshot routes; they outlive the route.
    struct Shared {
        Countdown& countdown;
        AreaSelector& selector;
        WindowPicker& picker;
        PermissionGate& gate;
    };
    // A recorder or voice recorder left null is created as usual.
    RecordingRoute(Shared shared, std::unique_ptr<Recorder> recorder, std::unique_ptr<VoiceRecorder> voice);
    ~RecordingRoute() override;

    // Connects the callbacks of the recorder and of the route's windows; once, at launch.
    void wire();
    // The tray item and its menu, once they exist (none without a tray).
    void setTray(StatusItem* item, QMenu* menu);

    // ---- The state machine
    RouteState state() const;
    // Whether a restart would lose a recording or a voice note.
    bool isBusy() const;

    // ---- Commands
    void recordArea();
    void recordWindow();
    void recordScreen();
    void recordVoice();
    void selectRecordArea();
    void togglePause();
    void stopRecording();
    void restartRecording();
    void discardRecording();
    void recordMore();
    // Runs first at quit: a recording still running is finished so that its file plays.
    void finishRecordingsBeforeQuit();

    // ---- Lessons
    void startLesson();
    void resumeLesson(const QString& folder);
    void retakeLessonPart();
    void assembleLesson();
    void endLesson();
    void openLessonsFolder();
    // Refills the lessons submenu.
    void fillLessons(QMenu* submenu);
    // Files a finished recording that lies in the open lesson's folder as its next part.
    void finishLessonPart(const QString& file, double durationSec);

    // ---- Callbacks of the panel, the control bar and the recorder
    void recordFrameChanged(std::optional<QRectF> frame);
    void recordStart(const RecordTarget& target, bool toEditor);
    void recordCancelled();
    // The panel showed (or its switches changed) or closed: the recorder reads the computer's
    // sound from when it shows until no recording follows.
    void panelShown(bool shown);
    void pauseFromControls();
    // The recorder's stream died: the recording interface goes at once, before the recorder has
    // closed and joined the recording (`parts` files).
    void recordingDied(int parts);
    void recordingInterrupted(const InterruptedRecording& ended);
    void soundSourceFailed(bool microphone, const QString& reason);

    // ---- Steps
    // Counts down on the target's screen, then beginRecording().
    void startRecording(const RecordTarget& target);
    // Shows the control bar, prepares the key overlay and starts the recorder; on failure takes
    // all of it down again and says why.
    void beginRecording(const RecordTarget& target);
    // The target's rectangle now and its screen; none when it is gone.
    std::optional<QRectF> recordRect(const RecordTarget& target) const;
    std::optional<ScreenInfo> recordScreenOf(const RecordTarget& target) const;
    // Enters or leaves the recording interface: tray pill and clock, control bar, key overlay,
    // frame.
    void recordingUI(bool entering);
    void refreshRecordingClock();
    // Asks before dropping what was recorded; true only when the recording still runs and no
    // step is busy once the user has answered.
    bool confirmDrop(const QString& title, const QString& button);
    // The after-recording actions; `toEditor`: the recording was started towards the editor.
    void finishRecording(const QString& file, double duration, bool toEditor);

    // ---- What the route holds
    RecordingState& recordingState() const { return *m_state; }
    RecordSteps& steps() const { return *m_steps; }
    Recorder& recorder() const { return *m_recorder; }
    VoiceRecorder& voice() const { return *m_voice; }
    RecordHUD& hud() const { return *m_hud; }
    RecordFrame& frame() const { return *m_frame; }
    RecordControls& controls() const { return *m_controls; }
    KeyOverlay& keyOverlay() const { return *m_keyOverlay; }
    LessonBar& lessonBar() const { return *m_lessonBar; }
    Countdown& countdown() const { return m_shared.countdown; }

private:
    // A screen-recording command's first step: stops or refuses as the state says; true when
    // the command goes on to open the panel.
    bool screenCommandOpens();
    // The first step of the other ways to a screen recording (the panel's start, "record more",
    // the lesson's start, resume and retake): true when one may begin now; while a voice note
    // runs the user is told to stop it first.
    bool beginAllowed();
    bool hasAccess();
    bool choosing() const;
    void closeRecordPanel();
    // Opens the panel on `target` and follows the target while the panel stays open.
    void openRecordPanel(const RecordTarget& target);
    // While the panel is open: a window closed or a screen unplugged is noticed when it happens
    // (the window manager's list of windows changes, a screen goes or changes its size), so that
    // no panel stays for a target that cannot be recorded any more.
    void followTarget();
    void stopFollowing();
    void targetChanged();
    // A target that has gone is chosen anew the way it was chosen first: a window with the
    // picker, an area with the selector, a screen under the pointer.
    void chooseAgain(const RecordTarget& target);
    // Whether the target can still be recorded: its window still shown, its screen still there,
    // its area on a screen.
    bool isThere(const RecordTarget& target) const;
    void hideRecordFrame();
    void bringEditorBack();
    void findSnaps(quint32 window, QRectF frame);
    void showLessonHud();
    void closeLesson();
    void openSettings();
    // «Собираю запись…» now and again each time it has gone, until finishingNoticeEnds().
    void keepFinishingNotice(bool now);
    void finishingNoticeEnds();
    static QCoro::Task<> stopAndFinish(QPointer<RecordingRoute> self, bool toEditor);
    static QCoro::Task<> finishDead(QPointer<RecordingRoute> self, InterruptedRecording ended, bool toEditor);
    // One notice naming every sound source of the recording that failed.
    void tellFailedSources();
    // A notice naming the parts a join left out, once the notice on screen has had its time.
    void tellLeftOut(const QStringList& parts);
    // Zooms a finished recording when it should be, then runs the after-recording actions.
    static QCoro::Task<> zoomAndFinish(
        QPointer<RecordingRoute> self, QString file, std::optional<CursorLog> log, double duration, bool toEditor);
    static QCoro::Task<> uploadRecording(QPointer<RecordingRoute> self, QString file, double duration);

    Shared m_shared;
    PrefStore& m_defaults;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<VoiceRecorder> m_voice;
    std::unique_ptr<RecordHUD> m_hud;
    std::unique_ptr<RecordFrame> m_frame;
    std::unique_ptr<RecordControls> m_controls;
    std::unique_ptr<KeyOverlay> m_keyOverlay;
    std::unique_ptr<LessonBar> m_lessonBar;
    std::unique_ptr<RecordingState> m_state;
    std::unique_ptr<RecordSteps> m_steps;
    QPointer<StatusItem> m_tray;
    QPointer<QMenu> m_menu;
    QPointer<StackingWatch> m_targetWatch;
    QList<QMetaObject::Connection> m_screenWatch;
};
