// Which recordings the route lets begin, with the real recorder and voice recorder on the
// headless desktop's X server and sound server: one recording at a time whatever the way it is
// asked for, nothing of a refused start left on screen, and no panel for a window that has gone.
#include "app/shell/AppDelegate.h"

#include "app/controls/Toast.h"
#include "app/hotkeys/HotAction.h"
#include "app/prefs/GeometryString.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/Countdown.h"
#include "record-ui/Lesson.h"
#include "record-ui/LessonBar.h"
#include "record-ui/RecordControls.h"
#include "record-ui/RecordFrame.h"
#include "record-ui/RecordHUD.h"
#include "record-ui/RecordingRoute.h"
#include "record-ui/RecordingState.h"
#include "record-ui/VoiceRecorder.h"
#include "recording/RecordTarget.h"
#include "recording/Recorder.h"
#include "support/AlertAnswers.h"
#include "support/EventWait.h"
#include "support/FileTools.h"
#include "support/ForeignWindow.h"
#include "support/PlainRecordingPrefs.h"
#include "support/QtPrinters.h"
#include "support/ToastText.h"
#include "support/XTools.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A window of the test that counts the clicks it gets.
class ClickCounter : public QWidget {
public:
    explicit ClickCounter(QRect geometry)
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(geometry);
    }
    // Public so that a test can read the count before its click and wait for it to grow, since the
    // count is not reset between clicks.
    int clicks = 0;

protected:
    // Counts the press alone, so a press and release sent as one click adds one.
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkGreen); }
};

// Moves the pointer and presses button 1 in one xdotool call, at screen coordinates. The pointer
// stays there afterwards. A true result says nothing about which window took the click, so callers
// check its effect separately.
bool clickAt(QPoint at)
{
    return XTools::xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("1")});
}

// The key goes through the X server to whatever holds the keyboard, so the result alone does not
// show that a panel or picker acted on it.
bool pressKey(const char* key)
{
    return XTools::xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
}

// Runs a real AppDelegate inside the test process, so tests can call its methods directly and read
// its state between steps. Preferences, the lessons folder and the trash lie outside the delegate,
// which is why both setup and teardown tidy them.
class RecordingRouteGuards : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The plain settings go in first and the two below are laid over them; all of them stand
        // before the delegate is built and wired.
        setPlainRecordingPrefs(folder.path());
        PrefStore& prefs = PrefStore::shared();
        prefs.set(QString::fromLatin1(PrefKey::recControls), true);
        prefs.set(QString::fromLatin1(PrefKey::urlEnabled), true);
        QDir(Lesson::root()).removeRecursively();
        // A file left in the trash by an earlier run would break the check that a refused retake
        // moved no 02.mp4 there.
        QDir(trash()).removeRecursively();
        delegate = std::make_unique<AppDelegate>();
        delegate->recordingRoute().wire();
    }
    void TearDown() override
    {
        // The panel is closed while the delegate that owns access to it still exists. The toast is
        // reached through a static call, so it can be closed after the delegate has gone.
        delegate->recordHud().close();
        delegate.reset();
        if (QWidget* toast = Toast::current())
            toast->close();
        QDir(Lesson::root()).removeRecursively();
        PrefStore& prefs = PrefStore::shared();
        // The store is shared by the whole process, so a value left here would reach the next
        // test. The recordings folder matters most: its temporary directory is deleted with the
        // fixture.
        for (const char* key : {PrefKey::recFolder, PrefKey::afterRecAgain, PrefKey::urlEnabled,
                 PrefKey::recRememberArea, PrefKey::recLastArea, PrefKey::recPin})
            prefs.remove(QString::fromLatin1(key));
    }

    // The home trash of the freedesktop layout: trashed files lie in Trash/files under the user's
    // data directory.
    static QString trash()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
    }
    ::RecordingRoute& route() const { return delegate->recordingRoute(); }
    RecordingState& state() const { return delegate->recordingState(); }
    // A paused recording may have no stream, so both are asked. False therefore means that nothing
    // is running and nothing is waiting to be resumed.
    bool recording() const { return route().recorder().hasStream() || route().recorder().isPaused(); }
    // Looks only at the top level of the recordings folder and leaves out hidden files. Lesson
    // parts lie elsewhere and do not disturb the counts.
    QStringList files(const QString& pattern) const { return QDir(folder.path()).entryList({pattern}, QDir::Files); }

    // An open lesson of `parts` parts, each a file in its folder.
    Lesson& openLesson(int parts)
    {
        // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in
        // a function that returns a reference.
        auto made = Lesson::create(QStringLiteral("Урок"));
        EXPECT_TRUE(made.ok());
        Lesson lesson = made.value();
        for (int n = 0; n < parts; ++n) {
            // Each part is written and appended before the next name is asked for. The parts hold
            // plain text, enough for tests that only look at whether the file exists.
            const QString file = lesson.nextFile();
            writeFile(file, "part");
            lesson.parts.append({file, 10});
        }
        // The state gets its own copy, and the reference returned points into that copy. It
        // dangles once the state's lesson is reset or replaced.
        state().lesson = lesson;
        delegate->lessonBarView().show(lesson);
        return *state().lesson;
    }

    // Declared before the delegate, so it is destroyed after it and the folder outlives everything
    // that may write there.
    QTemporaryDir folder;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

// A note is started, every way to a screen recording is tried against it, and the note must
// survive them all. Then the roles are swapped. recordVoice() works as a switch here: called again
// during a note, it ends it.
TEST_F(RecordingRouteGuards, NoScreenRecordingBesideAVoiceNoteWhateverTheWay)
{
    delegate->recordVoice();
    VoiceRecorder& voice = delegate->voiceRecorder();
    // Having a capture is not enough: the ways are tried only once the recorder has also finished
    // its starting work.
    ASSERT_TRUE(waitForEvents([&] { return voice.hasCapture() && !voice.busy(); }, 8000));
    ASSERT_NE(voice.controls().panel(), nullptr);
    EXPECT_EQ(route().state(), RouteState::voiceNote);

    Lesson& lesson = openLesson(2);
    const QString lastPart = lesson.parts.last().file;
    // Gives the ways that repeat an earlier recording a target, so that they are refused because
    // of the note and not for want of something to record.
    state().lastTarget = RecordTarget::area(QRectF(100, 100, 320, 240));
    AlertAnswers alerts;
    // An answer is ready in case the lesson's start asks its question. The list of shown alerts
    // must still be empty at the end, so the refusal has to come before any question.
    alerts.answers = {QStringLiteral("Начать")};

    struct Way {
        const char* name;
        std::function<void()> ask;
    };
    const std::vector<Way> ways {
        {"the panel's start", [&] { delegate->recordStart(RecordTarget::area(QRectF(50, 50, 200, 150)), false); }},
        {"the editor's one more piece", [&] { delegate->recordMore(); }},
        {"the lesson's start", [&] { delegate->startLesson(); }},
        {"the lesson's resume", [&] { delegate->resumeLesson(lesson.folder); }},
        {"the lesson's retake", [&] { delegate->retakeLessonPart(); }},
        {"the area hot key", [&] { delegate->run(HotAction::recArea); }},
        {"the window hot key", [&] { delegate->run(HotAction::recWindow); }},
        {"the screen hot key", [&] { delegate->run(HotAction::recScreen); }},
        {"the link", [&] { delegate->openUrls({QStringLiteral("quobix://record-area")}); }},
    };
    for (const Way& way : ways) {
        // Without this, the toast of the way before could satisfy the text check for a way that
        // showed none.
        if (QWidget* toast = Toast::current())
            toast->close();
        way.ask();
        // Most of the checks below are for things that must not appear, and there is no event to
        // wait for in that case, so a fixed time is given for them to show up.
        QTest::qWait(300);
        EXPECT_EQ(shownToastText(), QStringLiteral("Сначала остановите запись голоса")) << way.name;
        EXPECT_EQ(route().state(), RouteState::voiceNote) << way.name;
        EXPECT_EQ(delegate->recordHud().panel(), nullptr) << way.name;
        EXPECT_FALSE(delegate->countdownOverlay().isRunning()) << way.name;
        EXPECT_FALSE(recording()) << way.name;
        EXPECT_EQ(delegate->recordControls().panel(), nullptr) << way.name << ": a second bar";
        EXPECT_FALSE(state().picking || state().selecting) << way.name;
    }
    EXPECT_TRUE(alerts.shown.isEmpty()) << alerts.shown.join(" / ").toStdString();
    ASSERT_TRUE(state().lesson.has_value());
    EXPECT_EQ(state().lesson->parts.size(), 2);
    // A retake discards the last part, so its file still being in place shows that the refusal
    // came before anything was touched.
    EXPECT_TRUE(QFileInfo::exists(lastPart)) << "the lesson's last part stays where it is";
    EXPECT_FALSE(QFileInfo::exists(trash() + QStringLiteral("/02.mp4")));
    EXPECT_TRUE(files(QStringLiteral("*.mp4")).isEmpty());
    EXPECT_TRUE(voice.hasCapture()) << "the voice note goes on";

    // The second call ends the note, which must leave exactly one saved file and an idle route.
    delegate->recordVoice();
    ASSERT_TRUE(waitForEvents([&] { return !voice.isActive(); }, 8000));
    EXPECT_EQ(files(QStringLiteral("*.m4a")).size(), 1);
    EXPECT_EQ(route().state(), RouteState::idle);

    // And the other way round: no voice note beside a screen recording.
    state().lesson.reset();
    delegate->lessonBarView().hide();
    delegate->recordStart(RecordTarget::area(QRectF(100, 100, 320, 240)), false);
    ASSERT_TRUE(waitForEvents([&] { return recording(); }, 8000));
    delegate->recordVoice();
    // Checked without a wait: the refusal has to be shown by the time recordVoice() returns.
    EXPECT_EQ(shownToastText(), QStringLiteral("Сначала остановите запись экрана"));
    EXPECT_FALSE(voice.isActive());
    delegate->stopRecording();
    ASSERT_TRUE(waitForEvents([&] { return route().state() == RouteState::idle; }, 15000));
    // Still the one note from the first half; the refused one has added no file.
    EXPECT_EQ(files(QStringLiteral("*.m4a")).size(), 1);
    EXPECT_EQ(files(QStringLiteral("*.mp4")).size(), 1);
}

// A window closed while it is recorded: the recording is kept, and neither the panel coming
// back by itself nor the lesson's retake shows a panel for the window that is gone.
TEST_F(RecordingRouteGuards, NoPanelForAWindowThatHasGone)
{
    // Makes the panel come back after a recording, which is the first of the two routes to a panel
    // checked here.
    PrefStore::shared().set(QString::fromLatin1(PrefKey::afterRecAgain), true);
    auto window = std::make_unique<ForeignWindow>(QRect(150, 120, 400, 300), Qt::darkCyan);
    const quint32 id = window->window();
    ASSERT_NE(id, 0u);
    QTest::qWait(500);
    delegate->recordStart(RecordTarget::windowOf(id), false);
    ASSERT_TRUE(waitForEvents([&] { return recording(); }, 8000));
    QTest::qWait(1000);
    // Destroying the object closes the window in mid-recording. Nothing here calls
    // stopRecording(), so the recording has to end by itself.
    window.reset();
    ASSERT_TRUE(waitForEvents([&] { return !recording() && route().state() == RouteState::idle; }, 15000));
    ASSERT_EQ(files(QStringLiteral("*.mp4")).size(), 1) << "the recording is kept";
    // Leaves time for the panel to come back; checked at once, its absence would prove nothing.
    QTest::qWait(1200);
    EXPECT_EQ(delegate->recordHud().panel(), nullptr) << "a panel for the closed window";

    // The lesson's retake: the part goes, and the window is picked anew.
    Lesson& lesson = openLesson(1);
    // The path is copied out first because the retake takes this part away.
    const QString part = lesson.parts.last().file;
    // The id of the window closed above, so the retake is asked to record something that no longer
    // exists.
    state().lastTarget = RecordTarget::windowOf(id);
    delegate->retakeLessonPart();
    EXPECT_FALSE(QFileInfo::exists(part));
    EXPECT_EQ(delegate->recordHud().panel(), nullptr);
    EXPECT_TRUE(state().picking);
    EXPECT_EQ(route().state(), RouteState::choosing);
}

// A voice note begun on the way to the recording panel, at each step of each way there: Return
// afterwards leaves neither the frame nor the veil that catches every click, and the next click
// reaches the window below.
TEST_F(RecordingRouteGuards, AVoiceNoteOnTheWayToThePanelLeavesNothingOnScreen)
{
    PrefStore& prefs = PrefStore::shared();
    prefs.set(QString::fromLatin1(PrefKey::recPin), false);
    prefs.set(QString::fromLatin1(PrefKey::recDim), true);
    prefs.set(QString::fromLatin1(PrefKey::recRememberArea), false);
    // The places are kept apart: this window starts at x = 760, the dragged area at (300, 420),
    // and the click counter covers 40 to 259 by 40 to 199. A click at the counter's centre, (149,
    // 119), therefore misses both, and a veil left over the screen would swallow it.
    const QRect windowPlace(760, 160, 480, 340);
    ForeignWindow window(windowPlace, Qt::darkCyan);
    ASSERT_NE(window.window(), 0u);
    ClickCounter below(QRect(40, 40, 220, 160));
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
    // QRect::bottomRight() is the last pixel inside, here (659, 659). The drag adds one pixel each
    // way and so runs from (300, 420) to (660, 660), the full 360 by 240.
    const QRect area(300, 420, 360, 240);
    VoiceRecorder& voice = delegate->voiceRecorder();
    AlertAnswers alerts;

    // When the note begins: after the way is opened but before its choice is made, or once the
    // panel is up.
    enum class Step { choosing, panel };
    struct Way {
        const char* name;
        std::function<void()> open;
        // The drag or the click that ends the choosing; none for a way straight to the panel.
        std::function<void()> choose;
        std::vector<Step> steps;
    };
    // Reads the preference when called, not when the table is built, so it picks up an area stored
    // while an earlier way ran. The order of the table matters for the ways that use it.
    const auto remembered = [&] {
        return RecordTarget::area(GeometryString::toRect(prefs.string(QString::fromLatin1(PrefKey::recLastArea))));
    };
    // The two area ways each set the remember preference themselves, as each is opened afresh for
    // every step and the value would otherwise carry over. The last way opens nothing: its choice
    // shows the panel directly, after the note has begun.
    const std::vector<Way> ways {
        {"area selection",
            [&] {
                prefs.set(QString::fromLatin1(PrefKey::recRememberArea), false);
                delegate->run(HotAction::recArea);
            },
            [&] { ASSERT_TRUE(XTools::drag(area.topLeft(), area.bottomRight() + QPoint(1, 1))); },
            {Step::choosing, Step::panel}},
        {"window pick", [&] { delegate->run(HotAction::recWindow); },
            [&] { ASSERT_TRUE(clickAt(windowPlace.center())); }, {Step::choosing, Step::panel}},
        {"remembered area",
            [&] {
                prefs.set(QString::fromLatin1(PrefKey::recRememberArea), true);
                delegate->run(HotAction::recArea);
            },
            {}, {Step::panel}},
        {"screen", [&] { delegate->run(HotAction::recScreen); }, {}, {Step::panel}},
        {"the lesson's start",
            [&] {
                // The lesson's start is given a target and an answer to its question, so it goes
                // straight to the panel with nothing to choose.
                state().lastTarget = remembered();
                alerts.answers = {QStringLiteral("Начать")};
                delegate->startLesson();
            },
            {}, {Step::panel}},
        {"a panel shown by itself", [] {}, [&] { delegate->recordHud().show(remembered()); }, {Step::choosing}},
    };

    const auto startNote = [&] {
        delegate->recordVoice();
        return waitForEvents([&] { return voice.hasCapture() && !voice.busy(); }, 8000);
    };
    for (const Way& way : ways) {
        for (const Step step : way.steps) {
            const std::string name
                = std::string(way.name) + (step == Step::choosing ? ", note while choosing" : ", note on the panel");
            ASSERT_EQ(route().state(), RouteState::idle) << name;
            // Parks the pointer below the foreign window, which ends at y = 499, and away from the
            // click counter, so each round starts from the same place.
            ASSERT_TRUE(XTools::movePointer(QPoint(1000, 700)));
            way.open();
            QTest::qWait(1000); // the selector, the picker or the panel comes up
            if (step == Step::choosing) {
                ASSERT_TRUE(startNote()) << name;
                if (way.choose)
                    way.choose();
            } else {
                // Ways straight to the panel have no choice, and calling an empty std::function
                // would throw. A failed ASSERT inside a choice leaves only that lambda: the test
                // is marked as failed, but this loop goes on.
                if (way.choose)
                    way.choose();
                ASSERT_TRUE(waitForEvents([&] { return delegate->recordHud().panel() != nullptr; }, 5000)) << name;
                QTest::qWait(300);
                ASSERT_TRUE(startNote()) << name;
            }
            QTest::qWait(800); // a panel would take the keyboard
            // Return would start the recording if a panel still held the keyboard.
            ASSERT_TRUE(pressKey("Return"));
            QTest::qWait(500);

            EXPECT_EQ(delegate->recordHud().panel(), nullptr) << name;
            EXPECT_EQ(route().frame().state(), RecordFrame::State::hidden) << name << ": the frame stayed";
            EXPECT_TRUE(route().frame().veils().isEmpty()) << name << ": the veil stayed";
            // The counter keeps growing from round to round, so this click is measured against the
            // count just before it.
            const int clicks = below.clicks;
            ASSERT_TRUE(clickAt(below.geometry().center()));
            EXPECT_TRUE(waitForEvents([&] { return below.clicks > clicks; }, 2000))
                << name << ": the click did not reach the window below";
            EXPECT_FALSE(recording()) << name;
            EXPECT_TRUE(voice.hasCapture()) << name << ": the voice note goes on";

            // The next way starts from a clean screen, whatever this one left.
            delegate->recordHud().close();
            route().frame().hide();
            if (route().state() == RouteState::choosing)
                pressKey("Escape");
            // Ends the note through the same switch that began it. The wait for idle further down
            // is what lets the next round's opening check hold.
            delegate->recordVoice();
            ASSERT_TRUE(waitForEvents([&] { return !voice.isActive(); }, 8000)) << name;
            if (state().lesson) {
                state().lesson.reset();
                delegate->lessonBarView().hide();
            }
            if (QWidget* toast = Toast::current())
                toast->close();
            ASSERT_TRUE(waitForEvents([&] { return route().state() == RouteState::idle; }, 3000)) << name;
        }
    }
    // Only the alert of a failed start is looked for, as the lesson's start may rightly have shown
    // its question.
    EXPECT_EQ(alerts.shown.filter(QStringLiteral("Запись не началась")), QStringList());
}

// A window closed while the panel offers to record it: the panel goes and the picker offers
// the windows anew, whether the route hears of the close first or Return comes first.
TEST_F(RecordingRouteGuards, APanelWhoseWindowClosesGoesBackToThePicker)
{
    PrefStore::shared().set(QString::fromLatin1(PrefKey::recPin), false);
    AlertAnswers alerts;
    const QRect place(760, 160, 480, 340);
    // The same ending is required in both orders. Each pass makes its own window, since the one
    // before has been closed.
    for (const bool returnFirst : {false, true}) {
        const char* name = returnFirst ? "Return before the close was heard" : "the close heard";
        auto window = std::make_unique<ForeignWindow>(place, Qt::darkCyan);
        const quint32 id = window->window();
        ASSERT_NE(id, 0u);
        QTest::qWait(500);
        ASSERT_TRUE(XTools::movePointer(place.center()));
        delegate->run(HotAction::recWindow);
        QTest::qWait(1000);
        ASSERT_TRUE(clickAt(place.center()));
        // The panel must aim at this very window; a panel for some other target would make the
        // rest of the pass meaningless.
        ASSERT_TRUE(waitForEvents(
            [&] {
                const std::optional<RecordTarget> target = delegate->recordHud().target();
                return delegate->recordHud().panel() && target && target->window == id;
            },
            5000))
            << name;
        ASSERT_EQ(route().frame().state(), RecordFrame::State::resizable) << name;

        window.reset();
        // The wait is at most 300 × 10 ms, or 3 s. It sleeps instead of using waitForEvents, which
        // would let Qt handle the close and turn this pass into the other one.
        if (returnFirst) {
            // The server has taken the window away; this process has not looked at its events.
            for (int n = 0; n < 300 && XTools::windowState(id).exists; ++n)
                QThread::msleep(10);
            // Called directly in place of a key press, which would have to come through the event
            // loop, where the close could be handled first.
            delegate->recordHud().start(false);
        }
        EXPECT_TRUE(waitForEvents([&] { return !delegate->recordHud().panel() && state().picking; }, 3000)) << name;
        EXPECT_EQ(route().state(), RouteState::choosing) << name;
        EXPECT_EQ(route().frame().state(), RecordFrame::State::hidden) << name;
        EXPECT_TRUE(route().frame().veils().isEmpty()) << name;
        QTest::qWait(500);
        EXPECT_FALSE(recording()) << name;
        // Going back to the picker must be silent, even when the start was asked for a window
        // already gone.
        EXPECT_EQ(alerts.shown, QStringList()) << name;

        ASSERT_TRUE(pressKey("Escape"));
        ASSERT_TRUE(waitForEvents([&] { return route().state() == RouteState::idle; }, 3000)) << name;
        // Cleared by hand so that the next pass cannot take this pass's value for a picker that
        // has come back.
        state().picking = false;
    }
}
