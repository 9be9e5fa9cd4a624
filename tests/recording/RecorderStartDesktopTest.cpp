// A whole-screen recording with the computer's sound while another program plays through a
// large buffer (paplay and module-sine ask the output for two seconds of latency, so the output
// mixes that far ahead and a new reader of its sound waits up to that long for the first block),
// on speakers that really render that far ahead and on a machine where half the processors are
// busy: the pictures must not wait for the sound, and the sound the user heard is in every part
// from its first picture. Another program's window shows the clock in every picture, so the
// recording itself tells when its first picture was taken.
#include "app/prefs/RecSettings.h"
#include "platform/MonotonicClock.h"
#include "platform/Screens.h"
#include "recording/Recorder.h"
#include "support/BusyProcessors.h"
#include "support/ChildProcess.h"
#include "support/ClockWindow.h"
#include "support/DesktopRect.h"
#include "support/FarAheadSpeakers.h"
#include "support/FarTone.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <qcorotask.h>

#include <gtest/gtest.h>

namespace {

// Where a tone begins in a part's 10-ms levels, and the quiet stretches longer than `holeMs`
// after it.
struct ToneHeard {
    std::size_t startMs = 0;
    QStringList holes;
};

ToneHeard toneIn(const std::vector<double>& levels, std::size_t holeMs)
{
    ToneHeard tone;
    std::size_t heard = 0;
    while (heard < levels.size() && levels[heard] < 0.1)
        ++heard;
    tone.startMs = heard * 10;
    std::size_t run = 0;
    for (std::size_t w = heard; w <= levels.size(); ++w) {
        if (w < levels.size() && levels[w] < 0.05) {
            ++run;
            continue;
        }
        if (run * 10 > holeMs)
            tone.holes << QStringLiteral("%1 s: %2 ms").arg(double(w - run) / 100).arg(run * 10);
        run = 0;
    }
    return tone;
}

constexpr int kRate = 48000;

struct Stream {
    QString codecType;
    double duration = 0;
    int width = 0;
    int height = 0;
};

std::vector<Stream> streamsOf(const QString& path)
{
    std::vector<Stream> streams;
    for (const QJsonValue& value : probeMedia(path)["streams"].toArray()) {
        const QJsonObject s = value.toObject();
        streams.push_back(
            {s["codec_type"].toString(), s["duration"].toString().toDouble(), s["width"].toInt(), s["height"].toInt()});
    }
    return streams;
}

} // namespace

TEST(RecorderStart, PicturesStartAtOnceWhileAProgramPlaysThroughALargeBuffer)
{
    RecSettings::registerDefaults();
    QTemporaryDir folder(QDir::homePath() + QStringLiteral("/start-XXXXXX"));
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    ASSERT_EQ(runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*440*t):s=48000:d=60", "-ac",
                  "2", tone}),
        "");
    const FarAheadSpeakers speakers;
    ASSERT_TRUE(speakers.isReady());
    QProcess player;
    player.start(QStringLiteral("paplay"), {tone});
    ASSERT_TRUE(player.waitForStarted());
    const auto stopPlayer = qScopeGuard([&] {
        player.kill();
        player.waitForFinished();
    });
    QTest::qWait(1000);
    ASSERT_EQ(player.state(), QProcess::Running);

    const std::optional<ScreenInfo> screen = Screens::primary();
    ASSERT_TRUE(screen);
    const ClockWindow clock(screen->nativeFrame.topLeft() + QPoint(40, 40));
    ASSERT_TRUE(clock.isShown());
    QTest::qWait(300);

    Recorder recorder;
    std::vector<std::int64_t> keys;
    StoppedRecording recording;
    {
        BusyProcessors busy(std::chrono::seconds(60));
        // The start comes just after the output has mixed its next second and more: a recorder
        // that waited for the sound to flow would wait that long for its first picture.
        const std::optional<int> ahead = speakers.waitForRound(1500, 3000);
        ASSERT_TRUE(ahead) << "the player does not render far ahead (" << speakers.aheadMs().value_or(-1) << " ms)";
        keys.push_back(MonotonicClock::nowUs());
        auto started = QCoro::waitFor(recorder.start(RecordTarget::screenNamed(screen->name), false, true, {}));
        ASSERT_TRUE(started.ok()) << started.error().description().toStdString();
        QTest::qWait(3000);
        QCoro::waitFor(recorder.pause());
        QTest::qWait(1000);
        // Likewise at the resume, when the output renders far ahead again by then.
        speakers.waitForRound(1500, 2500);
        keys.push_back(MonotonicClock::nowUs());
        auto resumed = QCoro::waitFor(recorder.resume());
        ASSERT_TRUE(resumed.ok()) << resumed.error().description().toStdString();
        QTest::qWait(3000);
        auto stopped = QCoro::waitFor(recorder.stop());
        ASSERT_TRUE(stopped.ok()) << stopped.error().description().toStdString();
        recording = stopped.value();
    }
    ASSERT_EQ(recording.parts.size(), 2);

    for (int i = 0; i < 2; ++i) {
        const QString& part = recording.parts[i];
        SCOPED_TRACE(i == 0 ? "the start" : "the resume");
        const std::vector<Stream> streams = streamsOf(part);
        ASSERT_EQ(streams.size(), 2u) << "a picture and a sound track";
        const Stream& video = streams[0].codecType == "video" ? streams[0] : streams[1];
        const Stream& audio = streams[0].codecType == "video" ? streams[1] : streams[0];
        ASSERT_EQ(QSize(video.width, video.height), screen->nativeFrame.size()) << "recorded 1:1";

        // The first picture was taken within 300 ms of the key.
        const RgbFrame first = frameAt(part, 0, video.width, video.height);
        const QRect shown = clock.rect().translated(-screen->nativeFrame.topLeft());
        const std::optional<std::int64_t> takenUs = ClockWindow::read(first, shown, keys[std::size_t(i)]);
        ASSERT_TRUE(takenUs) << "the clock reads in the first picture";
        const double afterKeyMs = double(*takenUs - keys[std::size_t(i)]) / 1000;
        EXPECT_GE(afterKeyMs, -20) << "a picture from before the key";
        EXPECT_LE(afterKeyMs, 300) << "the first picture came " << afterKeyMs << " ms after the key";

        // Sound and pictures end together.
        EXPECT_NEAR(audio.duration, video.duration, 0.002);
        // The tone comes as soon as the output hands it over, at most its two seconds ahead,
        // and runs on without a hole to the end.
        const std::vector<double> levels = windowLevels(samplesBetween(part, 0, audio.duration));
        ASSERT_GT(levels.size(), 250u);
        const ToneHeard tone = toneIn(levels, 20);
        EXPECT_LE(tone.startMs, 2100u) << "the tone starts " << tone.startMs << " ms into the part";
        EXPECT_TRUE(tone.holes.isEmpty()) << "holes after the tone began: " << tone.holes.join("; ").toStdString();
    }
    for (const QString& part : recording.parts)
        QFile::remove(part);
}

// The recording panel showed a moment before the start, and the recording pauses once: each part
// has the tone from its first picture (within 150 ms of the file's start, 100 ms of the resume's)
// and no hole after it, while the player renders two seconds ahead. A recorder that opened the
// computer's sound at each start and resume got it only with the output's next round.
TEST(RecorderStart, EveryPartHasTheSoundHeardFromItsFirstPictureWhileAProgramPlaysFarAhead)
{
    RecSettings::registerDefaults();
    QTemporaryDir folder(QDir::homePath() + QStringLiteral("/far-XXXXXX"));
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    ASSERT_EQ(runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*440*t):s=48000:d=60", "-ac",
                  "2", tone}),
        "");
    const struct {
        const char* name;
        FarTone::Player player;
    } cases[] = {{"paplay", FarTone::Player::paplay}, {"module-sine", FarTone::Player::sine}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FarAheadSpeakers speakers;
        ASSERT_TRUE(speakers.isReady());
        const FarTone playing(c.player, tone);
        ASSERT_TRUE(playing.isPlaying());
        QTest::qWait(500);
        ASSERT_TRUE(speakers.waitForRound(1500, 3000))
            << "the player does not render far ahead (" << speakers.aheadMs().value_or(-1) << " ms)";

        Recorder recorder;
        StoppedRecording recording;
        {
            BusyProcessors busy(std::chrono::seconds(60));
            // The panel shows; the user looks at it for a moment, then starts.
            recorder.listen(true);
            QTest::qWait(2500);
            auto started = QCoro::waitFor(
                recorder.start(RecordTarget::area(desktopOf(QRect(0, 0, 320, 240))), false, true, std::nullopt));
            ASSERT_TRUE(started.ok()) << started.error().description().toStdString();
            QTest::qWait(2000);
            QCoro::waitFor(recorder.pause());
            QTest::qWait(1000);
            // The resume comes just after the output mixed far ahead again, where it does.
            speakers.waitForRound(1500, 2500);
            auto resumed = QCoro::waitFor(recorder.resume());
            ASSERT_TRUE(resumed.ok()) << resumed.error().description().toStdString();
            QTest::qWait(2000);
            auto stopped = QCoro::waitFor(recorder.stop());
            ASSERT_TRUE(stopped.ok()) << stopped.error().description().toStdString();
            recording = stopped.value();
        }
        ASSERT_EQ(recording.parts.size(), 2);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "the start" : "the resume");
            const QString& part = recording.parts[i];
            const std::vector<Stream> streams = streamsOf(part);
            ASSERT_EQ(streams.size(), 2u) << "a picture and a sound track";
            const Stream& audio = streams[0].codecType == "audio" ? streams[0] : streams[1];
            const std::vector<double> levels = windowLevels(samplesBetween(part, 0, audio.duration));
            ASSERT_GT(levels.size(), 150u);
            const ToneHeard heard = toneIn(levels, 30);
            EXPECT_LE(heard.startMs, i == 0 ? 150u : 100u)
                << "the tone starts " << heard.startMs << " ms into the part";
            EXPECT_TRUE(heard.holes.isEmpty())
                << "holes after the tone began: " << heard.holes.join("; ").toStdString();
        }
        for (const QString& part : recording.parts)
            QFile::remove(part);
    }
}
