// The recording route of the delegate from the start button to the after-recording actions,
// with the real recorder over stand-in streams (each writes a real short clip, so joining
// works on real media), a clock that moves only when told, and the editor, the cards and
// the route's outside effects watched.
#include "app/shell/AppDelegate.h"

#include "app/controls/Alert.h"
#include "app/controls/HoverControl.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "capture/Countdown.h"
#include "editor/VideoEditor.h"
#include "platform/Folders.h"
#include "record-ui/HudPanel.h"
#include "record-ui/RecordControls.h"
#include "record-ui/RecordHUD.h"
#include "record-ui/RecordSteps.h"
#include "record-ui/RecordingRoute.h"
#include "record-ui/RecordingState.h"
#include "record-ui/StopButton.h"
#include "record-ui/VoiceRecorder.h"
#include "recording/InterruptedRecording.h"
#include "recording/Recorder.h"
#include "shots/QuickAccess.h"
#include "support/AlertAnswers.h"
#include "support/EventWait.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"
#include "support/ToastText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <qcorotimer.h>

#include <deque>

namespace {

// Entries are appended in the order the route acts, so a test that compares the whole list checks
// the order as well as the content. SetUp clears it, and tests that record several times in a loop
// clear it again for each round.
QStringList gLog;

// The clip is made on the first call and its path is kept for the rest of the process. A file
// already in the caches folder is reused as it is, so a change to the arguments of makeColourClip
// shows only once the old file is gone.
QString clipFixture()
{
    static const QString path = [] {
        const QString folder = Folders::caches() + QStringLiteral("/route-fixtures");
        QDir().mkpath(folder);
        const QString clip = folder + QStringLiteral("/segment.mp4");
        if (!QFile::exists(clip))
            makeColourClip(clip, {"red"}, "64x48", 30, 440, 0.3);
        return clip;
    }();
    return path;
}

// What the stand-in streams do.
struct World {
    // Microseconds. The recorder reads this through setClock, so recorded time passes in a test
    // only through advance(), however long the test really waits.
    std::int64_t nowUs = 1'000'000;
    // One entry is taken from the front for each stream start. An empty optional lets that start
    // succeed, and so does an empty queue; with {nullopt, error} the first segment would start and
    // the second would fail.
    std::deque<std::optional<RecordError>> startFailures;
    // Filled as soon as the starter is called, before a hold or a failure, so its size counts
    // attempts as well as running streams.
    QList<RecordTarget> targets; // of every segment started
    // Streams hold a reference to this, so a change made while one is running applies to that
    // stream's stop.
    int stopMs = 0;              // how long ending a segment takes
    bool holdStart = false;      // a stream's start waits while this is set
    bool brokenClip = false;     // the stream writes a file that does not play
    // The callback the recorder gave to the newest stream that started. Calling it with a reason
    // plays that stream's death.
    ScreenStream::Stopped lastStopped;

    // The product is cut to whole microseconds: 1.4 adds 1,400,000.
    void advance(double seconds) { nowUs += std::int64_t(seconds * 1e6); }
};

// Captures nothing. The starter in SetUp has already written the segment's file when it creates
// this object, so the one thing left to imitate is how long a stop takes.
class StandInStream final : public ScreenStream {
public:
    // `stopMs` is read when the stream stops.
    explicit StandInStream(const int& stopMs)
        : stopMs(stopMs)
    {
    }
    void setExcluded(const QList<quint32>&) override {}
    Result<bool> stop(int) override
    {
        // Blocks the calling thread for the whole time, then reports success whatever limit the
        // caller passed.
        QThread::msleep(stopMs);
        return true;
    }
    ScreenStreamStats stats() const override { return {}; }
    // No sound trouble is reported from here; the test about failed sources calls the recorder's
    // onSoundSourceFailed itself.
    std::optional<QString> microphoneProblem() const override { return std::nullopt; }
    std::optional<QString> systemAudioProblem() const override { return std::nullopt; }

private:
    // A reference into the fixture's World, which has to outlive every stream. World is declared
    // before the delegate, and TearDown destroys the delegate first.
    const int& stopMs;
};

// Notes the call and does not pass it to the base class. The log gets the bare file name, which
// tests compare with filesLeft().
class WatchedEditor : public VideoEditor {
public:
    void add(const QString& file) override { gLog << "editor.add " + QFileInfo(file).fileName(); }
};

class WatchedCards : public QuickAccess {
public:
    // The number is written in its short form, so a duration of 4.0 is logged as "4", and that is
    // the text the tests expect.
    void show(const QString& video, double duration) override
    {
        gLog << QStringLiteral("card %1 %2").arg(QFileInfo(video).fileName()).arg(duration);
    }
};

// The seconds a "card <file> <seconds>" entry of the log gave the card; -1 for another entry.
double cardSeconds(const QString& entry)
{
    // Takes the last space-separated field, so a file name with spaces does no harm: "card a b.mp4
    // 2" gives 2.
    return entry.startsWith(QStringLiteral("card ")) ? entry.section(QLatin1Char(' '), -1).toDouble() : -1;
}

// The file stays in place under its name and only its content is lost, which makes it a part that
// exists but cannot be read. A failed assertion leaves this helper, not the test that called it.
void overwriteWithGarbage(const QString& file)
{
    QFile garbage(file);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write(QByteArray(1024, '\x5a'));
}

// The fixture has the same name as the route class it tests. Inside the tests the plain name means
// the fixture, so the real class has to be written ::RecordingRoute.
class RecordingRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(clipFixture().isEmpty());
        gLog.clear();
        RecSettings::registerDefaults();
        PrefStore& prefs = PrefStore::shared();
        // With no countdown, recordStart goes straight to starting the stream. The test about the
        // countdown sets its own value.
        prefs.set(QString::fromLatin1(PrefKey::recCountdown), 0);
        prefs.set(QString::fromLatin1(PrefKey::recControls), true);
        prefs.set(QString::fromLatin1(PrefKey::recDim), false);
        prefs.set(QString::fromLatin1(PrefKey::recAutoZoom), false);
        prefs.set(QString::fromLatin1(PrefKey::recKeys), 0);
        prefs.set(QString::fromLatin1(PrefKey::mic), false);
        prefs.set(QString::fromLatin1(PrefKey::sound), false);
        // The card is the one after-recording action left on. A plain one-segment recording
        // therefore logs a single "card" entry, and tests that want another action switch it on
        // themselves.
        prefs.set(QString::fromLatin1(PrefKey::afterRecOverlay), true);
        prefs.set(QString::fromLatin1(PrefKey::afterRecCopy), false);
        prefs.set(QString::fromLatin1(PrefKey::afterRecEditor), false);
        prefs.set(QString::fromLatin1(PrefKey::afterRecAgain), false);
        prefs.set(QString::fromLatin1(PrefKey::recAutoUpload), false);
        prefs.set(QString::fromLatin1(PrefKey::afterRecOpen), false);
        // Without an address the app counts as signed out, the state the upload test begins from.
        prefs.remove(QString::fromLatin1(PrefKey::email));
        folder = RecSettings::folder();
        // Takes away what an earlier run may have left, because the tests count the files in this
        // folder exactly.
        QDir(folder).removeRecursively();

        AppParts parts;
        // The plain pointer is kept for the tests while ownership goes through AppParts to the
        // delegate. It is valid until TearDown resets the delegate.
        recorder = new Recorder;
        parts.recorder.reset(recorder);
        parts.videoEditor = std::make_unique<WatchedEditor>();
        parts.quick = std::make_unique<WatchedCards>();
        delegate = std::make_unique<AppDelegate>(std::move(parts));

        recorder->setClock([this] { return world.nowUs; });
        // Plays one stream start: note the target, wait while held, fail if told to, otherwise
        // write the segment's file and hand back a stream. The parameters are taken by value
        // because a coroutine's reference parameters could dangle after a co_await.
        recorder->setStreamStarter(
            [this](RecordTarget target, QString file,
                ScreenStream::Stopped onStopped) -> QCoro::Task<Result<std::unique_ptr<ScreenStream>, RecordError>> {
                world.targets << target;
                // Polls every 10 ms and gives the event loop back in between, so a test can go on
                // pressing buttons while the start hangs.
                while (world.holdStart)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                // The entry is removed before it is looked at, so an empty optional uses up its
                // turn and the start goes on to write the file.
                if (!world.startFailures.empty()) {
                    const std::optional<RecordError> failure = world.startFailures.front();
                    world.startFailures.pop_front();
                    if (failure)
                        co_return *failure;
                }
                // QFile::copy refuses to overwrite, so a file already at this path would stop the
                // clip from being put there.
                QFile::remove(file);
                if (world.brokenClip) {
                    QFile broken(file);
                    if (broken.open(QIODevice::WriteOnly))
                        broken.write("no video here");
                } else {
                    QFile::copy(clipFixture(), file);
                }
                // Kept only when the start succeeds; after a failed start this still belongs to
                // the stream before.
                world.lastStopped = onStopped;
                co_return std::unique_ptr<ScreenStream>(std::make_unique<StandInStream>(world.stopMs));
            });
        // The callbacks below may be called late. The guarded pointer turns null when the delegate
        // is destroyed, and they then do nothing.
        const QPointer<AppDelegate> self(delegate.get());
        recorder->onStreamDied = [self](int parts) {
            if (self)
                self->recordingRoute().recordingDied(parts);
        };
        recorder->onInterrupted = [self](InterruptedRecording ended) {
            if (self)
                self->recordingInterrupted(ended);
        };

        // The steps are replaced once the delegate exists and before any recording starts. Joining
        // stays real; notices, lengths, zoom, upload and opening links are answered here.
        RecordSteps& steps = delegate->recordSteps();
        steps.toast = [](const QString& text) { gLog << "toast " + text; };
        // A copy, so the real join stays in place for most tests, while a test that delays joining
        // can wrap this one and still get a real file.
        realJoin = steps.join;
        // Every stand-in stream's file is the same short clip, whatever time the clock says
        // was recorded: the route keeps the clock's time.
        steps.length = [](QString) -> QCoro::Task<std::optional<double>> { co_return std::nullopt; };
        // Logs the seconds it was given and reports success without touching the file.
        steps.zoom = [](QString, CursorLog, double seconds) -> QCoro::Task<Result<bool, MediaError>> {
            gLog << QStringLiteral("zoom %1").arg(seconds);
            co_return true;
        };
        // The answer is read when the upload runs, so a test can change uploadAnswer between two
        // recordings.
        steps.upload = [this](QString file, double) -> QCoro::Task<Result<QUrl>> {
            gLog << "upload " + QFileInfo(file).fileName();
            co_return uploadAnswer;
        };
        steps.openLink = [](const QUrl& url) { gLog << "open " + url.toString(); };
    }

    // The delegate goes first: it owns the recorder, whose clock and starter reach into this
    // fixture, and the folder is removed after the recorder can no longer write to it.
    void TearDown() override
    {
        delegate.reset();
        QDir(folder).removeRecursively();
    }

    // A paused recording has no stream between two segments, so both questions are needed to tell
    // it from no recording.
    bool recording() const { return recorder->hasStream() || recorder->isPaused(); }
    // True when no step is under way. That covers an idle route, a running recording and a paused
    // one alike, so tests ask recording() or the route's state to tell them apart.
    bool settled() const
    {
        const RecordingState& state = delegate->recordingState();
        return !state.busy && !state.starting;
    }

    // The start button of the panel for an area, then a running recorder.
    void start(bool toEditor = false)
    {
        delegate->recordStart(RecordTarget::area(area), toEditor);
        // settled() alone would also hold for a route where nothing has begun, so a running
        // recorder is asked for as well.
        ASSERT_TRUE(waitForEvents([this] { return recording() && settled(); }));
    }
    void settle()
    {
        ASSERT_TRUE(waitForEvents([this] { return settled(); }));
    }
    // A pause and a resume, each waited for: the recording gets its second segment.
    void pauseAndResume()
    {
        // The same command pauses and resumes. Each press is waited out because one that comes
        // while a pause is still ending its segment is ignored.
        delegate->togglePause();
        settle();
        delegate->togglePause();
        settle();
    }
    QString clock() const
    {
        // The button exists only while the bar is up. The words returned otherwise make a failed
        // comparison readable instead of a crash on null.
        StopButton* button = delegate->recordControls().stopButton();
        return button ? button->time() : QStringLiteral("no bar");
    }
    QStringList filesLeft() const
    {
        // Hidden files are listed too, so a temporary file left under a dot name would break the
        // counts.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    const QRectF area {100, 100, 320, 240};
    QString folder;
    World world;
    Recorder* recorder = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    // Set in SetUp from the delegate's own steps. It takes the parts and the path to join them
    // into.
    std::function<QCoro::Task<Result<JoinedRecording>>(QStringList, QString)> realJoin;
    Result<QUrl> uploadAnswer = QUrl(QStringLiteral("https://quobix.ru/v/1"));
};

TEST_F(RecordingRoute, OneSegmentGoesStraightToItsCard)
{
    start();
    EXPECT_EQ(clock(), QStringLiteral("0:00"));
    world.advance(4);
    delegate->stopRecording();
    settle();
    ASSERT_EQ(filesLeft().size(), 1);
    EXPECT_EQ(gLog, QStringList {"card " + filesLeft().first() + " 4"}) << "no joining notice for one segment";
    EXPECT_FALSE(recording());
    EXPECT_EQ(delegate->recordControls().panel(), nullptr) << "the bar came down";
}

TEST_F(RecordingRoute, PausedRecordingIsJoinedAndThePauseLeftOut)
{
    // Ending a segment takes 150 ms, which keeps the first pause unfinished when the second press
    // arrives.
    world.stopMs = 150;
    start();
    world.advance(3);
    delegate->togglePause();
    // Pressed again while the first pause is still ending its segment: nothing.
    delegate->togglePause();
    settle();
    EXPECT_TRUE(recorder->isPaused());
    // These ten seconds fall into the pause. The card at the end must say 5, from 3 seconds before
    // it and 2 after.
    world.advance(10);
    delegate->togglePause();
    settle();
    EXPECT_FALSE(recorder->isPaused());
    world.advance(2);
    delegate->stopRecording();
    settle();
    ASSERT_EQ(filesLeft().size(), 1) << filesLeft().join(", ").toStdString();
    // The notice comes again while a slow machine still joins.
    ASSERT_GE(gLog.size(), 2);
    // The number of notices depends on how long the join takes, so every entry but the last is
    // compared with the notice, however many there are.
    EXPECT_EQ(gLog.mid(0, gLog.size() - 1), QStringList(gLog.size() - 1, QStringLiteral("toast Собираю запись…")));
    EXPECT_EQ(gLog.last(), "card " + filesLeft().first() + " 5");
}

// The bar rounds to the nearest second: 1.4 s shows 0:01 and 1.6 s shows 0:02. The 70 s of the
// pause are not counted, and 60 s more make 61.6 s, shown as 1:02.
TEST_F(RecordingRoute, ClockRoundsToWholeSecondsAndStandsStillWhilePaused)
{
    start();
    EXPECT_EQ(clock(), QStringLiteral("0:00"));
    world.advance(1.4);
    delegate->refreshRecordingClock();
    EXPECT_EQ(clock(), QStringLiteral("0:01"));
    world.advance(0.2);
    delegate->refreshRecordingClock();
    EXPECT_EQ(clock(), QStringLiteral("0:02"));
    delegate->togglePause();
    settle();
    EXPECT_EQ(clock(), QStringLiteral("0:02"));
    world.advance(70);
    delegate->refreshRecordingClock();
    EXPECT_EQ(clock(), QStringLiteral("0:02"));
    delegate->togglePause();
    settle();
    world.advance(60);
    delegate->refreshRecordingClock();
    EXPECT_EQ(clock(), QStringLiteral("1:02"));
}

// The failing join gives its reason back at once. The reason must appear in the alert, both
// segments must stay on disk, and no card may be shown for a recording that is not in one file.
TEST_F(RecordingRoute, FailedJoinKeepsThePartsAndRunsNoAction)
{
    delegate->recordSteps().join = [](QStringList, QString) -> QCoro::Task<Result<JoinedRecording>> {
        co_return Failure {QStringLiteral("диск переполнен")};
    };
    AlertAnswers alerts;
    start();
    world.advance(1);
    pauseAndResume();
    world.advance(1);
    delegate->stopRecording();
    settle();
    EXPECT_EQ(alerts.shown,
        QStringList {"Запись не собралась в один файл | Все части лежат в папке записей. диск переполнен | OK"});
    EXPECT_EQ(gLog, QStringList {"toast Собираю запись…"}) << "no card, no notice";
    EXPECT_EQ(filesLeft().size(), 2);
}

TEST_F(RecordingRoute, FailedStartTakesEverythingDown)
{
    world.startFailures.push_back(RecordError::failed(QStringLiteral("окно закрыто или свёрнуто")));
    AlertAnswers alerts;
    // Started for the editor on purpose, so the check below can see that the destination is
    // cleared after a failure.
    delegate->recordStart(RecordTarget::area(area), true);
    ASSERT_TRUE(waitForEvents([&] { return !alerts.shown.isEmpty() && settled(); }));
    EXPECT_TRUE(alerts.shown.first().startsWith(QStringLiteral("Запись не началась | ")));
    EXPECT_FALSE(recording());
    EXPECT_EQ(delegate->recordControls().panel(), nullptr);
    EXPECT_FALSE(delegate->recordingState().toEditor) << "the next recording does not go to the editor";
    EXPECT_TRUE(filesLeft().isEmpty());
}

TEST_F(RecordingRoute, StoppingTheCountdownRecordsNothing)
{
    PrefStore::shared().set(QString::fromLatin1(PrefKey::recCountdown), 3);
    delegate->recordStart(RecordTarget::area(area), true);
    ASSERT_TRUE(delegate->countdownOverlay().isRunning());
    // The area command while counting down cancels the count.
    delegate->recordArea();
    EXPECT_FALSE(delegate->countdownOverlay().isRunning());
    // Gives a start that was not really cancelled time to reach the stream starter, where it would
    // add a target.
    QTest::qWait(100);
    EXPECT_TRUE(world.targets.isEmpty());
    EXPECT_FALSE(delegate->recordingState().toEditor);
    // The cancelled count still leaves its area as the last target, though nothing was recorded on
    // it.
    ASSERT_TRUE(delegate->recordingState().lastTarget.has_value());
    EXPECT_EQ(delegate->recordingState().lastTarget->rect, area);
}

TEST_F(RecordingRoute, RestartKeepsTargetAndDestination)
{
    AlertAnswers alerts;
    alerts.answers << QStringLiteral("Начать заново");
    start(true);
    world.advance(2);
    delegate->restartRecording();
    // The first recording is already running and settled, so without the count of two targets this
    // wait could end before the restart has begun.
    ASSERT_TRUE(waitForEvents([this] { return recording() && settled() && world.targets.size() == 2; }));
    EXPECT_EQ(
        alerts.shown, QStringList {"Начать запись заново? | То, что уже записано, удалится. | Начать заново,Отмена"});
    EXPECT_EQ(world.targets.at(1).rect, area);
    world.advance(1);
    delegate->stopRecording();
    settle();
    // One file means the first attempt was deleted. The editor entry below shows that the
    // destination given at the first start was carried over.
    ASSERT_EQ(filesLeft().size(), 1);
    EXPECT_EQ(gLog, QStringList {"editor.add " + filesLeft().first()});
}

TEST_F(RecordingRoute, DiscardConfirmedAfterTheRecordingEndedDoesNothing)
{
    // The callback runs while the question is open, so the recording is finished and handed on
    // before the answer "delete" comes back. The discard has to look at the state again after the
    // answer, or it would remove a finished file.
    AlertAnswers alerts([this](Alert&) {
        // The recording is stopped by other means while the question is open.
        delegate->stopRecording();
        waitForEvents([this] { return settled(); });
    });
    alerts.answers << QStringLiteral("Удалить");
    start();
    world.advance(2);
    delegate->discardRecording();
    settle();
    ASSERT_EQ(filesLeft().size(), 1) << "the stopped recording stays";
    EXPECT_EQ(gLog, QStringList {"card " + filesLeft().first() + " 2"});
}

TEST_F(RecordingRoute, DiscardDeletesEverySegment)
{
    AlertAnswers alerts;
    alerts.answers << QStringLiteral("Удалить");
    start();
    // Makes a second segment, so deleting just the newest file would leave one behind and fail the
    // test.
    pauseAndResume();
    delegate->discardRecording();
    settle();
    EXPECT_TRUE(filesLeft().isEmpty());
    EXPECT_EQ(gLog, QStringList {"toast Запись удалена"});
}

TEST_F(RecordingRoute, AutomaticZoomUpToTenMinutes)
{
    PrefStore::shared().set(QString::fromLatin1(PrefKey::recAutoZoom), true);
    // Both sides of the limit: exactly 600 s still gets the zoom pass, and 601 s gets the notice
    // instead. The card comes last in both cases.
    for (const double seconds : {600.0, 601.0}) {
        gLog.clear();
        start();
        world.advance(seconds);
        delegate->stopRecording();
        settle();
        ASSERT_FALSE(gLog.isEmpty());
        if (seconds <= 600)
            EXPECT_EQ(gLog.mid(0, 2), (QStringList {"toast Добавляю автозум…", "zoom 600"}));
        else
            EXPECT_EQ(
                gLog.first(), "toast Запись длиннее 10 минут — сохранена без автозума, чтобы не нагружать компьютер");
        EXPECT_TRUE(gLog.last().startsWith("card ")) << gLog.join(" / ").toStdString();
    }
}

TEST_F(RecordingRoute, UploadWhenNoCardAndSignedIn)
{
    PrefStore& prefs = PrefStore::shared();
    // With the card off, what follows a recording depends on being signed in. The three rounds are
    // signed out, signed in with a web link, and signed in with a link of another scheme.
    prefs.set(QString::fromLatin1(PrefKey::afterRecOverlay), false);
    prefs.set(QString::fromLatin1(PrefKey::recAutoUpload), true);
    prefs.set(QString::fromLatin1(PrefKey::afterRecOpen), true);
    // Signed out: the folder notice.
    start();
    delegate->stopRecording();
    settle();
    EXPECT_EQ(gLog, QStringList {"toast Запись сохранена в папку «Quobix»"});

    gLog.clear();
    prefs.set(QString::fromLatin1(PrefKey::email), QStringLiteral("user@example.com"));
    start();
    delegate->stopRecording();
    settle();
    // The upload goes on after the route has settled, so the test waits for the log to fill
    // instead of relying on settle().
    ASSERT_TRUE(waitForEvents([] { return gLog.size() >= 4; }));
    ASSERT_EQ(gLog.size(), 4);
    EXPECT_EQ(gLog.at(0), "toast Загружаю запись…");
    EXPECT_TRUE(gLog.at(1).startsWith("upload "));
    EXPECT_EQ(gLog.at(2), "toast Ссылка на запись скопирована");
    EXPECT_EQ(gLog.at(3), "open https://quobix.ru/v/1");

    // A link of another scheme is never opened.
    gLog.clear();
    uploadAnswer = QUrl(QStringLiteral("file:///etc/passwd"));
    start();
    delegate->stopRecording();
    settle();
    ASSERT_TRUE(waitForEvents([] { return gLog.size() >= 3; }));
    // A little longer, so an "open" entry that comes late would still be caught.
    QTest::qWait(50);
    EXPECT_EQ(gLog.size(), 3);
    EXPECT_FALSE(gLog.last().startsWith("open "));
    // Preferences outlive the fixture, so the address is taken out again here.
    prefs.remove(QString::fromLatin1(PrefKey::email));
}

TEST_F(RecordingRoute, DyingStreamFinishesLikeAStopWithItsOwnDestination)
{
    AlertAnswers alerts;
    start(true);
    world.advance(2);
    ASSERT_TRUE(world.lastStopped);
    // This reason is treated as an ordinary end, so no alert is shown. The recording still goes to
    // the editor it was started for, and the destination is then cleared for the next one.
    world.lastStopped(QStringLiteral("окно закрыто или свёрнуто"));
    ASSERT_TRUE(waitForEvents([this] { return !gLog.isEmpty() && settled(); }));
    ASSERT_EQ(filesLeft().size(), 1);
    EXPECT_EQ(gLog, QStringList {"editor.add " + filesLeft().first()});
    // The route must finish what there is and not start a new segment on the same target.
    EXPECT_EQ(world.targets.size(), 1);
    EXPECT_FALSE(delegate->recordingState().toEditor);
    EXPECT_TRUE(alerts.shown.isEmpty()) << "a closed window ends the recording without a word";
}

TEST_F(RecordingRoute, ReopensThePanelOnTheLastTarget)
{
    PrefStore::shared().set(QString::fromLatin1(PrefKey::afterRecAgain), true);
    start();
    delegate->stopRecording();
    settle();
    // The panel does not come back in the same moment as the end of the recording, so it is first
    // checked to be away and then waited for.
    EXPECT_EQ(delegate->recordHud().panel(), nullptr);
    ASSERT_TRUE(waitForEvents([this] { return delegate->recordHud().panel() != nullptr; }, 2000));
    ASSERT_TRUE(delegate->recordHud().target().has_value());
    EXPECT_EQ(delegate->recordHud().target()->rect, area);
    delegate->recordHud().close();
}

// The clock counted 3 seconds, 1 and then 2, but the joined file holds two clips of one second.
// After a death the card takes the joined file's length, so 2.0 is expected even though the length
// step gives no answer.
TEST_F(RecordingRoute, DeadStreamIsHandedOnAndTheAlertNamesTheFullDisk)
{
    const QString reason = QStringLiteral("файл записи не пишется: на диске нет места");
    AlertAnswers alerts;
    start();
    world.advance(1);
    pauseAndResume();
    world.advance(2);
    world.lastStopped(reason);
    ASSERT_TRUE(waitForEvents([&] { return !alerts.shown.isEmpty() && settled(); }));
    ASSERT_EQ(filesLeft().size(), 1) << filesLeft().join(", ").toStdString();
    // The name is needed twice: the card and the alert must speak of the same file.
    const QString kept = filesLeft().first();
    ASSERT_FALSE(gLog.isEmpty());
    // Two parts are joined: the notice says so while it runs, as after a stop.
    EXPECT_EQ(gLog.first(), "toast Собираю запись…");
    EXPECT_TRUE(gLog.last().startsWith("card " + kept + " ")) << "what was recorded before is handed on as usual";
    EXPECT_NEAR(cardSeconds(gLog.last()), 2.0, 0.1) << "the joined file's own length: two one-second parts";
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first(),
        "Запись прервалась | Причина: " + reason + ". Диск с папкой «" + folder
            + "» заполнен — освободите место. Записанное до сбоя сохранено и обрывается на нём: «" + kept + "». | OK");
    EXPECT_EQ(delegate->recordingRoute().state(), RouteState::idle);
    EXPECT_EQ(delegate->recordControls().panel(), nullptr);
}

// The dead segment's stream takes its time to stop: the bar does not wait for it.
TEST_F(RecordingRoute, ADyingStreamTakesTheBarDownAtOnce)
{
    AlertAnswers alerts;
    start();
    world.advance(1);
    pauseAndResume();
    ASSERT_NE(delegate->recordControls().panel(), nullptr);
    // Set after the stream has started; the running stream reads it when it stops. Three seconds
    // is well over the one second the bar is given to go.
    world.stopMs = 3000;
    world.lastStopped(QStringLiteral("запись экрана прервалась"));
    ASSERT_TRUE(waitForEvents([&] { return delegate->recordControls().panel() == nullptr; }, 1000))
        << "the bar stayed while the dead stream stopped";
    // With the bar down the route is still finishing, so it goes on refusing commands until the
    // dead stream has stopped and its parts are handed on.
    EXPECT_EQ(delegate->recordingRoute().state(), RouteState::finishing);
    EXPECT_EQ(gLog, QStringList {"toast Собираю запись…"});
    // Its buttons' commands do nothing meanwhile.
    delegate->stopRecording();
    delegate->togglePause();
    EXPECT_EQ(delegate->recordingRoute().state(), RouteState::finishing);
    ASSERT_TRUE(waitForEvents([&] { return !alerts.shown.isEmpty() && settled(); }, 10000));
    ASSERT_EQ(filesLeft().size(), 1);
    EXPECT_TRUE(gLog.last().startsWith("card " + filesLeft().first())) << gLog.join(" / ").toStdString();
    EXPECT_EQ(delegate->recordingRoute().state(), RouteState::idle);
}

// The parts of a recording whose stream died do not join (here its first part does not read):
// every part stays, the last one still gets its card with its own length, and the alert says
// where the parts are.
TEST_F(RecordingRoute, ADeadRecordingThatDoesNotJoinKeepsEveryPart)
{
    const QString reason = QStringLiteral("файл записи не пишется: на диске нет места");
    AlertAnswers alerts;
    start();
    world.advance(4);
    delegate->togglePause();
    settle();
    const QString base = recorder->files().first();
    // Done during the pause, when the first segment is closed and the second does not exist yet.
    overwriteWithGarbage(base);
    delegate->togglePause();
    settle();
    world.advance(7);
    // Read before the death, while the recorder still lists the parts of the running recording.
    const QString last = recorder->files().last();
    world.lastStopped(reason);
    ASSERT_TRUE(waitForEvents([&] { return !alerts.shown.isEmpty() && settled(); }));
    QStringList left = filesLeft();
    left.sort();
    QStringList both {QFileInfo(base).fileName(), QFileInfo(last).fileName()};
    both.sort();
    EXPECT_EQ(left, both);
    ASSERT_FALSE(gLog.isEmpty());
    // With no joined file the card falls back to the last part. It is one second long, while the
    // clock counted 4 and 7 seconds.
    EXPECT_TRUE(gLog.last().startsWith("card " + QFileInfo(last).fileName() + " ")) << gLog.join(" / ").toStdString();
    EXPECT_NEAR(cardSeconds(gLog.last()), 1.0, 0.1) << "the part's own length, not the 11 s recorded";
    EXPECT_EQ(alerts.shown,
        QStringList {"Запись прервалась | Причина: " + reason + ". Диск с папкой «" + folder
            + "» заполнен — освободите место. Все части лежат в папке записей. | OK"});
}

// A part that does not read is never lost on the way: a later one stays beside the recording
// under its name and the user is told; an unreadable first part keeps every part, as a join
// that fails.
TEST_F(RecordingRoute, APartThatDoesNotReadStaysAndIsNamed)
{
    // The place of the broken part decides the outcome. A broken later part is left out and the
    // rest join under the first part's name; a broken first part makes the whole join fail and
    // leaves three files.
    const struct {
        const char* label;
        int garbage; // the part written over with 1 KB of garbage
    } cases[] = {
        {"the middle part", 1},
        {"the base", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        gLog.clear();
        AlertAnswers alerts;
        start();
        world.advance(1);
        pauseAndResume();
        world.advance(1);
        pauseAndResume();
        world.advance(1);
        // Taken before the stop, because the names are needed afterwards to tell which files
        // stayed.
        const QStringList parts = recorder->files();
        ASSERT_EQ(parts.size(), 3);
        overwriteWithGarbage(parts[c.garbage]);
        delegate->stopRecording();
        settle();
        QStringList names;
        for (const QString& part : parts)
            names << QFileInfo(part).fileName();
        QStringList left = filesLeft();
        left.sort();
        if (c.garbage == 0) {
            QStringList all = names;
            all.sort();
            EXPECT_EQ(left, all) << "every part stays";
            EXPECT_EQ(alerts.shown,
                QStringList {"Запись не собралась в один файл | Все части лежат в папке записей. Запись не удалась: "
                             "части не соединились (первая часть не читается), они остались в папке записи | OK"});
            EXPECT_FALSE(gLog.join(" / ").contains("card ")) << gLog.join(" / ").toStdString();
        } else {
            // The middle part is broken, so the first name now holds the joined recording and the
            // third part is gone into it. The broken part lies beside it.
            QStringList kept {names[0], names[c.garbage]};
            kept.sort();
            EXPECT_EQ(left, kept);
            const QString notice
                = "toast Часть «" + names[c.garbage] + "» не читается: она не вошла в запись и лежит в папке записей";
            // This notice may come after the route has settled, so it is waited for. The entry
            // just before it must be the card.
            ASSERT_TRUE(waitForEvents([&] { return gLog.contains(notice); }, 3000)) << gLog.join(" / ").toStdString();
            EXPECT_TRUE(gLog.at(gLog.indexOf(notice) - 1).startsWith("card " + names[0]))
                << "told after the card: " << gLog.join(" / ").toStdString();
            EXPECT_TRUE(alerts.shown.isEmpty()) << alerts.shown.join(" / ").toStdString();
        }
        // The next case counts files again and has to find none of these.
        QDir(folder).removeRecursively();
    }
}

// The cursor log counts the time of every part: the zoom pass runs only on a file that holds
// them all, and never on a full disk, where it could write nothing. The card tells the length
// of the file it opens (one second a part here), not the time the recording ran.
TEST_F(RecordingRoute, TheZoomPassRunsOnlyOnAWholeRecordingAndTheCardTellsTheFilesLength)
{
    PrefStore::shared().set(QString::fromLatin1(PrefKey::recAutoZoom), true);
    delegate->recordSteps().length = [](QString file) { return Recorder::lengthOf(std::move(file)); };
    const QString fullDisk = QStringLiteral("файл записи не пишется: на диске нет места");
    const QString died = QStringLiteral("запись экрана прервалась");
    // Each case records three parts with 2 s on the clock, 6 s in all, so a card that told the
    // recorded time would miss every expected value. Three joined parts give 3.0, two give 2.0,
    // and a join that fails leaves the last part alone with 1.0.
    const struct {
        const char* label;
        int garbage;   // the part written over before the end; -1: none
        QString death; // the reason the stream dies with; empty: a stop
        bool zoomed;
        double seconds; // the card's
    } cases[] = {
        {"a stop, every part joined", -1, {}, true, 3.0},
        {"a stop, the middle part left out", 1, {}, false, 2.0},
        {"a dead stream, every part joined", -1, died, true, 3.0},
        {"a dead stream, the middle part left out", 1, died, false, 2.0},
        {"a dead stream, the parts not joined", 0, died, false, 1.0},
        {"a dead stream on a full disk", -1, fullDisk, false, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        gLog.clear();
        AlertAnswers alerts;
        start();
        world.advance(2);
        pauseAndResume();
        world.advance(2);
        pauseAndResume();
        world.advance(2);
        const QStringList parts = recorder->files();
        ASSERT_EQ(parts.size(), 3);
        if (c.garbage >= 0)
            overwriteWithGarbage(parts[c.garbage]);
        if (c.death.isEmpty()) {
            delegate->stopRecording();
            settle();
        } else {
            world.lastStopped(c.death);
            // A death ends with an alert here, and the route can look settled before it has even
            // noticed the death, so both are waited for.
            ASSERT_TRUE(waitForEvents([&] { return !alerts.shown.isEmpty() && settled(); }));
        }
        const QString log = gLog.join(" / ");
        EXPECT_EQ(log.contains("zoom "), c.zoomed) << log.toStdString();
        // Exactly one card is expected whatever went wrong, and the anchor keeps a notice that
        // merely contains the word from counting.
        const QStringList cards = gLog.filter(QRegularExpression(QStringLiteral("^card ")));
        ASSERT_EQ(cards.size(), 1) << log.toStdString();
        EXPECT_NEAR(cardSeconds(cards.first()), c.seconds, 0.1) << log.toStdString();
        QDir(folder).removeRecursively();
    }
}

TEST_F(RecordingRoute, DeadStreamWithNothingKeptStillSaysWhy)
{
    // The segment's file is text that does not play, so the death leaves nothing worth keeping:
    // the reason is told in the alert, without a card or a notice.
    world.brokenClip = true;
    AlertAnswers alerts;
    start();
    world.advance(1);
    world.lastStopped(QStringLiteral("запись экрана прервалась"));
    ASSERT_TRUE(waitForEvents([&] { return !alerts.shown.isEmpty(); }));
    EXPECT_EQ(alerts.shown,
        QStringList {"Запись прервалась | Причина: запись экрана прервалась. Сохранить ничего не удалось. | OK"});
    EXPECT_TRUE(gLog.isEmpty()) << gLog.join(" / ").toStdString();
    EXPECT_EQ(delegate->recordingRoute().state(), RouteState::idle);
}

// Sound sources that fail together are told in one notice that names them all; a source that
// fails later gets a notice of its own that names every source gone so far.
TEST_F(RecordingRoute, FailedSoundSourcesAreToldInOneNotice)
{
    // SetUp sets just the callbacks for a dead stream and an interrupted recording. This test
    // needs the route's own handler for failed sound, and the assertion in the loop checks that it
    // is set.
    delegate->recordingRoute().wire();
    const QString gone = QStringLiteral("звуковой сервер недоступен");
    const QString unplugged = QStringLiteral("устройство отключено");
    using Failures = QList<std::pair<bool, QString>>; // true: the microphone
    // A source that fails twice is named once. The microphone is named first even when the
    // computer's sound failed first, and one shared reason is told once while two different ones
    // are told for each source.
    const struct {
        const char* label;
        Failures together;
        Failures later;
        QStringList notices;
    } cases[] = {
        {"both at once", {{true, gone}, {false, gone}, {true, gone}}, {},
            {"toast Микрофон и звук компьютера перестали записываться: " + gone}},
        {"both at once for their own reasons", {{false, unplugged}, {true, gone}}, {},
            {"toast Микрофон и звук компьютера перестали записываться: микрофон — " + gone + ", звук компьютера — "
                + unplugged}},
        {"the microphone, the other later", {{true, gone}}, {{false, unplugged}, {true, gone}},
            {"toast Микрофон перестал записываться: " + gone,
                "toast Микрофон и звук компьютера перестали записываться: микрофон — " + gone + ", звук компьютера — "
                    + unplugged}},
        {"the computer's sound alone", {{false, gone}}, {}, {"toast Звук компьютера перестал записываться: " + gone}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        gLog.clear();
        start();
        ASSERT_TRUE(recorder->onSoundSourceFailed);
        for (const auto& [microphone, reason] : c.together)
            recorder->onSoundSourceFailed(microphone, reason);
        // Long enough for the failures gathered so far to be told, so that what follows has to
        // come as a second notice.
        QTest::qWait(700);
        for (const auto& [microphone, reason] : c.later)
            recorder->onSoundSourceFailed(microphone, reason);
        QTest::qWait(700);
        EXPECT_EQ(gLog, c.notices);
        EXPECT_TRUE(recording()) << "the picture goes on";
        // The next recording tells its own failures again.
        delegate->stopRecording();
        settle();
    }
}

// Every way a recording could begin, tried while one is being started and while one is being
// finished: nothing begins, nothing of the running one changes.
TEST_F(RecordingRoute, NoStartDuringStartingOrFinishing)
{
    ::RecordingRoute& route = delegate->recordingRoute();
    AlertAnswers alerts;
    // Makes seven attempts in a row and then checks that the route is still in the expected state
    // and nothing else has opened. The toast is read from the screen once, after the last attempt.
    const auto tryEveryStart = [&](RouteState expected) {
        // Compared again after a short wait, because a start that slipped through would reach the
        // stream starter only on a later turn of the event loop.
        const qsizetype targets = world.targets.size();
        delegate->recordArea();
        delegate->run(HotAction::recScreen);
        delegate->openUrls({QStringLiteral("quobix://record-window")});
        // An area unlike the running one, so a start that got through could be told apart in the
        // list of targets.
        delegate->recordStart(RecordTarget::area(QRectF(0, 0, 50, 50)), false);
        delegate->recordMore();
        delegate->startLesson();
        delegate->recordVoice();
        EXPECT_EQ(shownToastText(), QStringLiteral("Сначала остановите запись экрана"));
        EXPECT_EQ(route.state(), expected);
        EXPECT_TRUE(delegate->isBusy());
        EXPECT_FALSE(delegate->countdownOverlay().isRunning());
        EXPECT_EQ(delegate->recordHud().panel(), nullptr);
        EXPECT_FALSE(delegate->voiceRecorder().isActive());
        EXPECT_FALSE(delegate->recordingState().lesson.has_value());
        QTest::qWait(50);
        EXPECT_EQ(world.targets.size(), targets) << "no second stream was started";
        EXPECT_TRUE(alerts.shown.isEmpty()) << alerts.shown.join(" / ").toStdString();
    };

    PrefStore::shared().set(QString::fromLatin1(PrefKey::urlEnabled), true);
    // Holds the stream's start open, which keeps the route in its starting state for as long as
    // the attempts need.
    world.holdStart = true;
    delegate->recordStart(RecordTarget::area(area), false);
    ASSERT_TRUE(waitForEvents([&] { return world.targets.size() == 1; }));
    ASSERT_EQ(route.state(), RouteState::starting);
    tryEveryStart(RouteState::starting);
    world.holdStart = false;
    ASSERT_TRUE(waitForEvents([this] { return recording() && settled(); }));
    EXPECT_EQ(world.targets.first().rect, area);

    // Two segments, and a join that takes its time.
    world.advance(1);
    pauseAndResume();
    bool holdJoin = true;
    RecordSteps& steps = delegate->recordSteps();
    // The flag is captured by reference and read on each turn of the loop, so it must live until
    // the join is done; the settle() below waits for that. The real join is copied into the lambda
    // because steps.join itself is being replaced.
    steps.join = [&, join = realJoin](QStringList parts, QString into) -> QCoro::Task<Result<JoinedRecording>> {
        while (holdJoin)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return co_await join(std::move(parts), std::move(into));
    };
    delegate->stopRecording();
    // The state changes within the stop command itself, before the event loop runs again, so there
    // is no gap in which a new start could get in.
    ASSERT_EQ(route.state(), RouteState::finishing);
    tryEveryStart(RouteState::finishing);
    holdJoin = false;
    settle();
    EXPECT_EQ(route.state(), RouteState::idle);
    ASSERT_EQ(filesLeft().size(), 1);
    EXPECT_TRUE(gLog.last().startsWith("card ")) << gLog.join(" / ").toStdString();
    EXPECT_FALSE(delegate->isBusy());
}

TEST_F(RecordingRoute, FinishingNoticeComesBackUntilTheCard)
{
    // Two segments are needed, since a recording of one segment goes to its card without a joining
    // notice.
    start();
    world.advance(1);
    pauseAndResume();
    bool holdJoin = true;
    delegate->recordSteps().join
        = [&, join = realJoin](QStringList parts, QString into) -> QCoro::Task<Result<JoinedRecording>> {
        while (holdJoin)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return co_await join(std::move(parts), std::move(into));
    };
    delegate->stopRecording();
    // Shown at once, then again each time a toast has had its time.
    ASSERT_TRUE(waitForEvents([] { return gLog.size() >= 3; }, 6000)) << gLog.join(" / ").toStdString();
    // Checked as soon as the third entry is there, with the join still held, so the log must hold
    // three equal notices and nothing else.
    EXPECT_EQ(gLog, QStringList(3, QStringLiteral("toast Собираю запись…")));
    holdJoin = false;
    settle();
    ASSERT_TRUE(gLog.last().startsWith("card ")) << gLog.join(" / ").toStdString();
    const qsizetype shown = gLog.size();
    // A repeating notice that was not ended with the join would add an entry during this wait.
    QTest::qWait(2500);
    EXPECT_EQ(gLog.size(), shown) << "nothing more once the card is there";
}

TEST_F(RecordingRoute, ClosingTheSettingsOpenedFromThePanelMakesThePanelActiveAgain)
{
    PrefStore::shared().set(QString::fromLatin1(PrefKey::recHudCompact), false);
    delegate->recordingRoute().wire();
    delegate->recordHud().show(RecordTarget::area(area));
    HudPanel* panel = delegate->recordHud().panel();
    ASSERT_NE(panel, nullptr);
    // The panel must have been active once before the settings open, otherwise its becoming active
    // at the end would prove nothing about coming back.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel, 5000));
    auto* button = panel->findChild<HoverControl*>(QStringLiteral("hudSettings"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    QWidget* settings = nullptr;
    ASSERT_TRUE(waitForEvents([&] {
        // The test has no pointer to the settings window, so it looks through the top-level
        // windows by object name. Hidden ones are passed over, and the wait goes on until the
        // found window is active.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("SettingsWindow") && window->isVisible())
                settings = window;
        }
        return settings && settings->isActiveWindow();
    }));
    EXPECT_TRUE(panel->isLowered()) << "the settings window may cover the panel";

    settings->close();
    // Closing the settings must both give the panel the focus and undo the lowering. Without the
    // second, the panel could stay beneath other windows while it takes the keyboard.
    EXPECT_TRUE(QTest::qWaitForWindowActive(panel, 5000));
    EXPECT_FALSE(panel->isLowered()) << "becoming active lifted it again";
    delegate->recordHud().close();
}

} // namespace
