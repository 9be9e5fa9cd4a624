// The recorder's lifecycle against stand-in streams and a clock that moves only when told.
// The stand-in writes a real short clip into each segment file, so what the recorder checks
// and joins is real media.
#include "recording/Recorder.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "platform/FileReplace.h"
#include "platform/Folders.h"
#include "platform/SystemSound.h"
#include "recording/CursorLogTracker.h"
#include "recording/MicTrack.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <qcorotask.h>

#include <gtest/gtest.h>

#include <deque>

namespace {

// Builds the clip on the first call and keeps its path in a static, so one test run makes it at
// most once. The file stays in the cache folder and a later run takes it as it is: changed
// makeColourClip arguments have no effect until the old segment.mp4 is gone.
QString clipFixture()
{
    static const QString path = [] {
        const QString folder = Folders::caches() + QStringLiteral("/recorder-fixtures");
        QDir().mkpath(folder);
        const QString clip = folder + QStringLiteral("/segment.mp4");
        if (!QFile::exists(clip))
            makeColourClip(clip, {"red"}, "64x48", 30, 440, 0.3);
        return clip;
    }();
    return path;
}

// What the stand-in streams do, decided by the test.
struct World {
    // Microseconds. Only advance() moves it, so the real time spent copying files or waiting in
    // the event loop never shows in the recorded lengths, and the tests can compare them exactly.
    std::int64_t nowUs = 1'000'000;
    int starts = 0;
    int stops = 0;
    // Each start takes one entry off the front. An empty queue or a nullopt entry lets the start
    // succeed, so a nullopt placed before an error lets one start through and fails the one after
    // it.
    std::deque<std::optional<RecordError>> startFailures; // front: the next start
    // Used up by the stop that reports it. A test with a pause must set it after the pause,
    // because a pause stops a stream too and would consume it.
    std::optional<QString> stopFailure;                   // the next stop fails so
    // Read only when stopFailure is set as well. Unlike stopFailure it is not reset by the stop,
    // so a test that goes on to other stops has to clear it itself.
    bool stopWritesNothing = false;                       // …and leaves the file empty
    bool diesDuringStop = false;                          // the stream also reports its death
    // After a failed stop, the writer still runs: it ends (writing the clip) or never does.
    enum class LateWriter { none, endsLater, neverEnds } lateWriter = LateWriter::none;
    // The callback of the last stream that started. Calling it from a test plays the death of that
    // stream; a failed start leaves the earlier callback in place.
    ScreenStream::Stopped lastStopped;
    // Paths of the segments whose streams did start, in order. A failed start adds nothing, so
    // last() is the newest real segment, and first() is the base as long as the list holds a
    // single recording.
    QStringList files;

    void advance(double seconds) { nowUs += std::int64_t(seconds * 1e6); }
};

// A stream with no capture behind it: its file is complete before it is constructed, and stop()
// and waitUntilWritten() then spoil or restore that file as the World says. It keeps a reference
// to the World, which therefore has to outlive it.
class StandInStream final : public ScreenStream {
public:
    StandInStream(World& w, QString f)
        : world(w)
        , file(std::move(f))
    {
    }
    void setExcluded(const QList<quint32>&) override {}
    Result<bool> stop(int) override
    {
        // Counted before any outcome is chosen, so failed stops count as well. The tests compare
        // this number to show that no stream was stopped twice.
        ++world.stops;
        // The death is reported from inside stop(), before it has returned, so the recorder is
        // entered again while its own stop is still under way. That is the tightest form of the
        // race between the two.
        if (world.diesDuringStop && world.lastStopped)
            world.lastStopped(QStringLiteral("окно закрыто или свёрнуто"));
        if (world.stopFailure) {
            // Copied out first, because the reset destroys the string held by the optional.
            const QString reason = *world.stopFailure;
            world.stopFailure.reset();
            if (world.stopWritesNothing) {
                // The start already put a whole clip here, so it is replaced by a file of zero
                // bytes. The temporary QFile creates it and closes it again at the end of the
                // statement.
                QFile::remove(file);
                QFile(file).open(QIODevice::WriteOnly);
            }
            return Failure {reason};
        }
        return true;
    }
    // Answers at once and ignores the time allowed, so a test of a writer that never ends costs no
    // waiting. With LateWriter::none it returns true and leaves the file as stop() left it.
    bool waitUntilWritten(int) override
    {
        if (world.lateWriter == World::LateWriter::neverEnds)
            return false;
        if (world.lateWriter == World::LateWriter::endsLater) {
            // QFile::copy does not overwrite: without the removal the empty file would stay and
            // the segment would still look lost after its writer ended.
            QFile::remove(file);
            QFile::copy(clipFixture(), file);
        }
        return true;
    }
    ScreenStreamStats stats() const override { return {}; }
    std::optional<QString> microphoneProblem() const override { return std::nullopt; }
    std::optional<QString> systemAudioProblem() const override { return std::nullopt; }

private:
    World& world;
    QString file;
};

// Has to run before the first start, or the recorder would use its real clock and real streams.
// Both lambdas hold the World by reference, so it must live as long as the recorder may call them.
void standIn(Recorder& recorder, World& world)
{
    recorder.setClock([&world] { return world.nowUs; });
    recorder.setStreamStarter(
        [&world](RecordTarget, QString file,
            ScreenStream::Stopped onStopped) -> QCoro::Task<Result<std::unique_ptr<ScreenStream>, RecordError>> {
            // Counted before the failure is looked at, so a refused resume raises the number too,
            // while world.files grows only on success.
            ++world.starts;
            if (!world.startFailures.empty()) {
                const std::optional<RecordError> failure = world.startFailures.front();
                world.startFailures.pop_front();
                if (failure)
                    co_return *failure;
            }
            // The recorder may already have reserved this name with a file on disk, and
            // QFile::copy refuses an existing target, so the placeholder goes first.
            QFile::remove(file);
            QFile::copy(clipFixture(), file);
            world.files.append(file);
            world.lastStopped = onStopped;
            co_return std::unique_ptr<ScreenStream>(std::make_unique<StandInStream>(world, file));
        });
}

class RecorderTest : public ::testing::Test {
protected:
    // Calling clipFixture() here builds the clip before any stream copies it. The recordings
    // folder is emptied because several tests list all of its files, and a leftover from an
    // earlier test would fail them.
    void SetUp() override
    {
        ASSERT_FALSE(clipFixture().isEmpty());
        RecSettings::registerDefaults();
        folder = Folders::movies() + QStringLiteral("/Quobix");
        QDir(folder).removeRecursively();
        standIn(recorder, world);
    }

    // Runs the coroutine to its end in a nested event loop, so the tests read as plain steps. The
    // third argument of Recorder::start, the system sound, is off here; tests that need it call
    // the recorder directly.
    Result<bool, RecordError> start(RecordTarget target = RecordTarget::area({0, 0, 100, 100}))
    {
        return QCoro::waitFor(recorder.start(target, false, false, std::nullopt));
    }
    void pause() { QCoro::waitFor(recorder.pause()); }
    Result<bool, RecordError> resume() { return QCoro::waitFor(recorder.resume()); }
    Result<StoppedRecording, RecordError> stop() { return QCoro::waitFor(recorder.stop()); }

    QString folder;
    // Declared before the recorder and so destroyed after it: the recorder's clock, starter and
    // streams all refer to this object.
    World world;
    Recorder recorder;
};

} // namespace

TEST_F(RecorderTest, StartAndStopHandBackOneDatedFileAndTheTimeRecorded)
{
    ASSERT_TRUE(start().ok());
    EXPECT_TRUE(recorder.isRecording());
    world.advance(5);
    EXPECT_DOUBLE_EQ(recorder.elapsed(), 5);
    const auto stopped = stop();
    ASSERT_TRUE(stopped.ok());
    // A recording without a pause has one part, and that part is the base file itself, with no
    // part number in its name.
    EXPECT_EQ(stopped.value().parts, QStringList {stopped.value().base});
    EXPECT_DOUBLE_EQ(stopped.value().duration, 5);
    EXPECT_FALSE(stopped.value().zoom);
    EXPECT_TRUE(QFileInfo(stopped.value().base)
                    .fileName()
                    .contains(QRegularExpression(
                        QStringLiteral("^Запись \\d{4}-\\d\\d-\\d\\d в \\d\\d\\.\\d\\d\\.\\d\\d\\.mp4$"))));
    EXPECT_EQ(QFileInfo(stopped.value().base).absolutePath(), folder);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.isPaused());

    // Nothing under way: stop fails and changes nothing.
    const auto again = stop();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().description(), QStringLiteral("Запись не удалась: запись не идёт"));
}

TEST_F(RecorderTest, PausesMakeSegmentsAndOnlyRecordedTimeCounts)
{
    ASSERT_TRUE(start().ok());
    world.advance(5);
    pause();
    EXPECT_TRUE(recorder.isPaused());
    EXPECT_FALSE(recorder.isRecording());
    world.advance(10);
    EXPECT_DOUBLE_EQ(recorder.elapsed(), 5);
    pause(); // a second pause does nothing
    EXPECT_EQ(world.stops, 1);
    ASSERT_TRUE(resume().ok());
    EXPECT_TRUE(recorder.isRecording());
    // A resume while recording reports success but must not open another stream: two starts
    // remain, one for each segment.
    ASSERT_TRUE(resume().ok()); // not paused: nothing
    EXPECT_EQ(world.starts, 2);
    world.advance(3);
    EXPECT_DOUBLE_EQ(recorder.elapsed(), 8);
    const auto stopped = stop();
    ASSERT_TRUE(stopped.ok());
    ASSERT_EQ(stopped.value().parts.size(), 2);
    EXPECT_EQ(stopped.value().parts[0], stopped.value().base);
    EXPECT_EQ(stopped.value().parts[1], Recorder::partFile(stopped.value().base, 2));
    EXPECT_TRUE(stopped.value().parts[1].endsWith(QStringLiteral(" (часть 2).mp4")));
    EXPECT_DOUBLE_EQ(stopped.value().duration, 8);
}

TEST_F(RecorderTest, StopWhilePausedReturnsTheSegmentsWithoutTouchingAStream)
{
    ASSERT_TRUE(start().ok());
    world.advance(2);
    pause();
    // Taken after the pause, which has already ended the only stream. Equal counts afterwards show
    // that the stop neither stopped that stream again nor started a new one.
    const int starts = world.starts;
    const int stops = world.stops;
    const auto stopped = stop();
    ASSERT_TRUE(stopped.ok());
    EXPECT_EQ(stopped.value().parts.size(), 1);
    EXPECT_EQ(world.starts, starts);
    EXPECT_EQ(world.stops, stops);
}

// A part number is spent even when its resume fails. The start has the base name, the refused
// resume uses up 2, and the next one gets 3, so the recording ends with two parts numbered 1 and 3
// in effect and 1 + 1 = 2 s of time.
TEST_F(RecorderTest, AFailedResumeStaysPausedAndTheNextOneTakesTheNextNumber)
{
    ASSERT_TRUE(start().ok());
    world.advance(1);
    pause();
    world.startFailures.push_back(RecordError::failed(QStringLiteral("окно закрыто или свёрнуто")));
    const auto failed = resume();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().description(), QStringLiteral("Запись не удалась: окно закрыто или свёрнуто"));
    EXPECT_TRUE(recorder.isPaused());
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_TRUE(resume().ok());
    EXPECT_TRUE(world.files.last().endsWith(QStringLiteral(" (часть 3).mp4")));
    // chopped(4) takes ".mp4" off the base, so the name of part 2 can be put together by hand.
    EXPECT_FALSE(QFile::exists(world.files.first().chopped(4) + QStringLiteral(" (часть 2).mp4")))
        << "the reserved name of the failed part is not left behind";
    world.advance(1);
    const auto stopped = stop();
    ASSERT_TRUE(stopped.ok());
    EXPECT_EQ(stopped.value().parts.size(), 2);
    EXPECT_DOUBLE_EQ(stopped.value().duration, 2);
}

TEST_F(RecorderTest, AFailedStartLeavesTheRecorderIdleAndNoFile)
{
    world.startFailures.push_back(RecordError::noDisplay());
    const auto failed = start();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), RecordError::noDisplay());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.isPaused());
    // Hidden files are listed too, so a leftover under a dot name would also fail the test.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    ASSERT_TRUE(start().ok()) << "the next start begins afresh";
}

TEST_F(RecorderTest, DiscardDeletesEverySegmentTheRunningOneIncluded)
{
    ASSERT_TRUE(start().ok());
    pause();
    ASSERT_TRUE(resume().ok());
    ASSERT_EQ(world.files.size(), 2);
    for (const QString& f : world.files)
        ASSERT_TRUE(QFile::exists(f));
    // The running segment's end fails: it is deleted all the same.
    world.stopFailure = QStringLiteral("запись не остановилась вовремя");
    QCoro::waitFor(recorder.discard());
    for (const QString& f : world.files)
        EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.isPaused());
}

TEST_F(RecorderTest, AFailedSegmentEndIsKeptWhenItPlaysAndReportedWhenNothingIsLeft)
{
    // The only segment fails to end and its file is empty: the error reaches the caller and
    // no broken file stays behind.
    ASSERT_TRUE(start().ok());
    // Two things make this segment lost: its stop fails and its file does not play. With no other
    // segment to hand back, the stop's own reason becomes the error the caller sees.
    world.stopFailure = QStringLiteral("запись не остановилась вовремя");
    world.stopWritesNothing = true;
    const auto lost = stop();
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(lost.error().description(), QStringLiteral("Запись не удалась: запись не остановилась вовремя"));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(QFile::exists(world.files.last()));

    // An earlier segment exists and the failed one still plays: both come back.
    world.stopWritesNothing = false;
    ASSERT_TRUE(start().ok());
    pause();
    ASSERT_TRUE(resume().ok());
    // stopWritesNothing is off now, so the failed stop leaves the whole clip in place. A segment
    // is judged by whether its file plays, not by how its stop ended, hence two parts.
    world.stopFailure = QStringLiteral("запись не остановилась вовремя");
    const auto kept = stop();
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept.value().parts.size(), 2);
}

TEST_F(RecorderTest, AStopThatTimesOutReadsTheFileOnlyAfterItsWriterEnded)
{
    const struct {
        const char* label;
        World::LateWriter writer;
        int parts;
    } cases[] = {
        // The file is empty when the stop gives up and whole when the writer ends: read
        // before that, the segment would look lost.
        {"the writer ends later", World::LateWriter::endsLater, 2},
        // Never read, moved or deleted while a writer may still write it.
        {"the writer never ends", World::LateWriter::neverEnds, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(start().ok());
        pause();
        ASSERT_TRUE(resume().ok());
        // The second segment, whose stop will time out. The first one ended properly at the pause,
        // so it is the one part still returned when the writer never ends.
        const QString late = world.files.last();
        world.stopFailure = QStringLiteral("запись не остановилась вовремя");
        world.stopWritesNothing = true;
        world.lateWriter = c.writer;
        const auto stopped = stop();
        // The next case starts and pauses with the same World, so the settings that outlive a stop
        // are put back. stopFailure has already cleared itself.
        world.lateWriter = World::LateWriter::none;
        world.stopWritesNothing = false;
        ASSERT_TRUE(stopped.ok());
        EXPECT_EQ(stopped.value().parts.size(), c.parts);
        EXPECT_EQ(stopped.value().parts.contains(late), c.parts == 2);
        // Holds in both cases: a segment left out of the result stays on disk, because its writer
        // may still be using it.
        ASSERT_TRUE(QFile::exists(late));
        if (c.writer == World::LateWriter::neverEnds)
            EXPECT_EQ(QFileInfo(late).size(), 0) << "left as the writer has it";
        EXPECT_FALSE(recorder.isRecording());
    }
}

TEST_F(RecorderTest, AStopThatRacesTheStreamsDeathIsHandledOnceAsAStop)
{
    int interrupted = 0;
    recorder.onInterrupted = [&](InterruptedRecording) { ++interrupted; };
    ASSERT_TRUE(start().ok());
    world.diesDuringStop = true;
    const auto stopped = stop();
    ASSERT_TRUE(stopped.ok());
    EXPECT_EQ(stopped.value().parts.size(), 1);
    // A call to onInterrupted could be queued in the event loop and arrive after stop() returned.
    // Events are processed for a further 100 ms, so the zero below covers late calls as well.
    QCoreApplication::processEvents();
    QTest::qWait(100);
    EXPECT_EQ(interrupted, 0);
    EXPECT_EQ(world.stops, 1);
}

TEST_F(RecorderTest, AStreamThatDiesIsToldAtOnceThenHandsTheJoinedRecordingOn)
{
    std::optional<InterruptedRecording> handed;
    int calls = 0;
    int toldParts = 0;
    // This and the next variable start with values that fail the checks below, so a handler that
    // is never called cannot pass unnoticed.
    int stopsWhenTold = -1;
    bool recordingWhenTold = true;
    recorder.onStreamDied = [&](int parts) {
        toldParts = parts;
        stopsWhenTold = world.stops;
        recordingWhenTold = recorder.isRecording() || recorder.isPaused();
    };
    recorder.onInterrupted = [&](InterruptedRecording ended) {
        handed = ended;
        ++calls;
    };
    ASSERT_TRUE(start().ok());
    world.advance(2);
    pause();
    ASSERT_TRUE(resume().ok());
    world.advance(1.5);
    const QString base = world.files.first();
    // Plays the stream's death from outside any stop. The joining goes on in the event loop, so
    // the test waits for the handler, for up to 60 s.
    world.lastStopped(QStringLiteral("окно закрыто или свёрнуто"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 60000));
    // Told before the dead segment's stream was asked to stop (the pause's stop is the one).
    EXPECT_EQ(stopsWhenTold, 1);
    EXPECT_EQ(toldParts, 2);
    EXPECT_FALSE(recordingWhenTold);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->file, base);
    EXPECT_FALSE(handed->partsKept);
    EXPECT_TRUE(handed->leftOut.isEmpty());
    EXPECT_EQ(handed->reason, QStringLiteral("окно закрыто или свёрнуто"));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.isPaused());
    EXPECT_FALSE(QFile::exists(world.files.last())) << "the second segment is in the joined file";
    const double joined = probeMedia(base)["format"].toObject()["duration"].toString().toDouble();
    EXPECT_NEAR(joined, 2.0, 0.1) << "two one-second segments";
    // The length handed on is the file's own (a dead segment's file ends before its stream
    // died), not the 3.5 s the clock ran.
    EXPECT_NEAR(handed->seconds, joined, 0.1);
}

// The parts of a recording whose stream died cannot be joined: every one of them stays, and
// the newest that plays is handed on with its own length, not the whole recording's.
TEST_F(RecorderTest, AStreamThatDiesAndCannotBeJoinedKeepsEveryPart)
{
    const struct {
        const char* label;
        bool garbageBase;
        bool failedMove;
    } cases[] = {
        {"a base that does not read", true, false},
        {"no room for the joined file", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The World is shared by the cases. Without this, first() would still name the base of the
        // previous case.
        world.files.clear();
        std::optional<InterruptedRecording> handed;
        recorder.onInterrupted = [&](InterruptedRecording ended) { handed = ended; };
        ASSERT_TRUE(start().ok());
        world.advance(4);
        pause();
        const QString base = world.files.first();
        QByteArray baseBytes;
        if (c.garbageBase) {
            QFile file(base);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(1024, '\x5a'));
        }
        {
            QFile file(base);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Read after the base may have been overwritten, so the comparison at the end is with
            // the file as it stood just before the resume, garbage included.
            baseBytes = file.readAll();
        }
        // Makes putting the joined file in the base's place fail, though both segments are sound.
        // It is set up before the stream dies, since the join follows the death.
        if (c.failedMove)
            FileReplace::failOnto(base, QStringLiteral("нет места на диске"));
        ASSERT_TRUE(resume().ok());
        world.advance(7);
        world.lastStopped(QStringLiteral("файл записи не пишется: на диске нет места"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return handed.has_value(); }, 60000));
        FileReplace::failOnto({}, {});
        EXPECT_TRUE(handed->partsKept);
        EXPECT_EQ(handed->file, world.files.last());
        // The clock ran 4 + 7 = 11 s, but the file handed on is the second segment alone, a
        // one-second clip.
        EXPECT_NEAR(handed->seconds, 1.0, 0.1) << "the part's own length, not the 11 s recorded";
        for (const QString& part : world.files)
            EXPECT_TRUE(QFile::exists(part)) << part.toStdString();
        QFile file(base);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), baseBytes) << "the base is as it was";
    }
}

TEST_F(RecorderTest, AStreamThatDiesWithNothingPlayableLeavesNoFileAndStillTellsWhy)
{
    // Begins as a text, not as nullopt, so the nullopt expected below can only have come from the
    // handler.
    std::optional<QString> handed = QStringLiteral("untouched");
    QString why;
    int calls = 0;
    recorder.onInterrupted = [&](InterruptedRecording ended) {
        handed = ended.file;
        why = ended.reason;
        ++calls;
    };
    ASSERT_TRUE(start().ok());
    const QString only = world.files.last();
    // What reached the file is only its header.
    QFile broken(only);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write(QByteArray::fromHex("000000186674797069736f6d0000020069736f6d69736f32"));
    // Closing writes out what QFile still buffers, so the short content is on disk before the
    // death is reported and the recorder looks at the file.
    broken.close();
    world.lastStopped(QStringLiteral("файл записи не пишется: на диске нет места (папка «/tmp/x»)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 60000));
    EXPECT_EQ(handed, std::nullopt);
    EXPECT_EQ(why, QStringLiteral("файл записи не пишется: на диске нет места (папка «/tmp/x»)"));
    EXPECT_FALSE(QFile::exists(only)) << "no broken recording is left";
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(RecorderTest, OurOwnSoundsAreSilentWhileTheSystemSoundIsRecorded)
{
    // Called directly because the fixture's start() leaves the system sound off. The silence
    // follows the running stream, not the whole recording: it lifts at the pause and returns with
    // the resume.
    ASSERT_TRUE(QCoro::waitFor(recorder.start(RecordTarget::area({0, 0, 10, 10}), false, true, std::nullopt)).ok());
    EXPECT_TRUE(SystemSound::isSilenced());
    pause();
    EXPECT_FALSE(SystemSound::isSilenced());
    ASSERT_TRUE(resume().ok());
    EXPECT_TRUE(SystemSound::isSilenced());
    ASSERT_TRUE(stop().ok());
    EXPECT_FALSE(SystemSound::isSilenced());

    ASSERT_TRUE(start().ok()); // without the system sound
    EXPECT_FALSE(SystemSound::isSilenced());
    ASSERT_TRUE(stop().ok());
}

TEST_F(RecorderTest, TheCursorLogClockCountsRecordedTimeOnly)
{
    PrefStore::shared().set(PrefKey::recAutoZoom, true);
    ASSERT_TRUE(start().ok());
    // Fetched once and used to the end: the same function must follow the recording through pause,
    // resume and stop. It gives nullopt whenever nothing is being recorded, and 2 + 1 = 3 s after
    // the resume, leaving out the 5 s of the pause.
    const auto clock = recorder.recordingClock();
    world.advance(2);
    EXPECT_EQ(clock(), std::optional<double>(2));
    pause();
    world.advance(5);
    EXPECT_EQ(clock(), std::nullopt);
    ASSERT_TRUE(resume().ok());
    world.advance(1);
    EXPECT_EQ(clock(), std::optional<double>(3));
    const auto stopped = stop();
    // Removed ahead of the ASSERT below, which leaves the test on failure and would otherwise keep
    // the preference set for the tests that follow.
    PrefStore::shared().remove(PrefKey::recAutoZoom);
    ASSERT_TRUE(stopped.ok());
    EXPECT_TRUE(stopped.value().zoom);
    EXPECT_EQ(clock(), std::nullopt);
}

TEST_F(RecorderTest, TheCursorLogStopsAndComesBackOnEveryEnd)
{
    PrefStore::shared().set(PrefKey::recAutoZoom, true);
    // Asks the recorder for the tracker at each click, because a tracker lasts no longer than its
    // recording. The centre of the region is logged as (0.5, 0.5), a share of its width and
    // height.
    const auto clickMiddle = [this] {
        CursorLogTracker* tracker = recorder.cursorLogTracker();
        ASSERT_TRUE(tracker);
        tracker->click(tracker->region().center());
    };

    // Stop: the clicks of the recording, at recording time, and the listening is over.
    ASSERT_TRUE(start().ok());
    world.advance(2);
    clickMiddle();
    pause();
    clickMiddle(); // paused: not logged
    ASSERT_TRUE(resume().ok());
    world.advance(1);
    clickMiddle();
    const auto stopped = stop();
    ASSERT_TRUE(stopped.ok());
    ASSERT_TRUE(stopped.value().zoom);
    ASSERT_EQ(stopped.value().zoom->clicks.size(), 2);
    EXPECT_DOUBLE_EQ(stopped.value().zoom->clicks[0].seconds, 2);
    EXPECT_DOUBLE_EQ(stopped.value().zoom->clicks[1].seconds, 3);
    EXPECT_EQ(stopped.value().zoom->clicks[0].position, QPointF(0.5, 0.5));
    EXPECT_EQ(recorder.cursorLogTracker(), nullptr);

    // A start that fails leaves no log behind.
    world.startFailures.push_back(RecordError::noDisplay());
    ASSERT_FALSE(start().ok());
    EXPECT_EQ(recorder.cursorLogTracker(), nullptr);

    // Discard: the log goes with the recording.
    ASSERT_TRUE(start().ok());
    QCoro::waitFor(recorder.discard());
    EXPECT_EQ(recorder.cursorLogTracker(), nullptr);

    // A stream that dies hands its log to onInterrupted.
    std::optional<CursorLog> handed;
    bool told = false;
    recorder.onInterrupted = [&](InterruptedRecording ended) {
        handed = ended.log;
        told = true;
    };
    ASSERT_TRUE(start().ok());
    world.advance(1.5);
    clickMiddle();
    world.lastStopped(QStringLiteral("окно закрыто или свёрнуто"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return told; }, 60000));
    // Taken off before the checks, and also what the last part of the test needs: the next start
    // runs without automatic zoom.
    PrefStore::shared().remove(PrefKey::recAutoZoom);
    ASSERT_TRUE(handed);
    ASSERT_EQ(handed->clicks.size(), 1);
    EXPECT_DOUBLE_EQ(handed->clicks[0].seconds, 1.5);
    EXPECT_EQ(recorder.cursorLogTracker(), nullptr);

    // Without automatic zoom there is no log.
    ASSERT_TRUE(start().ok());
    EXPECT_EQ(recorder.cursorLogTracker(), nullptr);
    ASSERT_TRUE(stop().ok());
}

TEST_F(RecorderTest, DiscardDeletesTheSegmentsMicrophoneFilesToo)
{
    ASSERT_TRUE(start().ok());
    pause();
    ASSERT_TRUE(resume().ok());
    // Microphone files a crash or a failed merge left beside the segments.
    for (const QString& f : world.files) {
        QFile mic(MicTrack::fileFor(f));
        ASSERT_TRUE(mic.open(QIODevice::WriteOnly));
        mic.write("voice");
    }
    QCoro::waitFor(recorder.discard());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(RecorderTest, NewNamesNeverTakeAnExistingFile)
{
    // A fixed moment makes both calls want the same name. The first call alone is enough to take
    // it, so the second gets " 2" before the extension.
    const QDateTime moment(QDate(2024, 3, 5), QTime(14, 7, 9));
    const auto first = Recorder::newFile(moment);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(QFileInfo(first.value()).fileName(), QStringLiteral("Запись 2024-03-05 в 14.07.09.mp4"));
    const auto second = Recorder::newFile(moment);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(QFileInfo(second.value()).fileName(), QStringLiteral("Запись 2024-03-05 в 14.07.09 2.mp4"));
    EXPECT_EQ(
        Recorder::partFile(first.value(), 2), folder + QStringLiteral("/Запись 2024-03-05 в 14.07.09 (часть 2).mp4"));

    // A given file (a lesson's part) that exists fails as taken and keeps its content.
    const QString lessonPart = folder + QStringLiteral("/01.mp4");
    QFile existing(lessonPart);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier take");
    existing.close();
    const auto taken
        = QCoro::waitFor(recorder.start(RecordTarget::area({0, 0, 10, 10}), false, false, std::nullopt, lessonPart));
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error(), RecordError::fileTaken(lessonPart));
    EXPECT_EQ(taken.error().description(), QStringLiteral("Запись не удалась: файл «01.mp4» уже есть"));
    // The taken name is refused before any stream is opened, so nothing could have written into
    // the earlier file.
    EXPECT_EQ(world.starts, 0);
    QFile after(lessonPart);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), QByteArray("earlier take"));

    // A free given file is created and becomes the recording's only file.
    const QString nextPart = folder + QStringLiteral("/02.mp4");
    const auto started
        = QCoro::waitFor(recorder.start(RecordTarget::area({0, 0, 10, 10}), false, false, std::nullopt, nextPart));
    ASSERT_TRUE(started.ok());
    // The given path reaches the stream unchanged, with no date or number added.
    EXPECT_EQ(world.files, QStringList {nextPart});
    const auto stopped = stop();
    ASSERT_TRUE(stopped.ok());
    EXPECT_EQ(stopped.value().base, nextPart);
}
