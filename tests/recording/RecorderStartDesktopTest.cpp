// A whole-screen recording with the computer's sound while another program plays through a
// large buffer (paplay asks the output for two seconds of latency, so the output mixes that far
// ahead and a new reader of its sound waits up to that long for the first block), on a machine
// where half the processors are busy: the pictures must not wait for the sound. Another
// program's window shows the clock in every picture, so the recording itself tells when its
// first picture was taken.
#include "app/prefs/RecSettings.h"
#include "platform/MonotonicClock.h"
#include "platform/Screens.h"
#include "recording/Recorder.h"
#include "support/BusyProcessors.h"
#include "support/ClockWindow.h"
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
        keys.push_back(MonotonicClock::nowUs());
        auto started = QCoro::waitFor(recorder.start(RecordTarget::screenNamed(screen->name), false, true, {}));
        ASSERT_TRUE(started.ok()) << started.error().description().toStdString();
        QTest::qWait(3000);
        QCoro::waitFor(recorder.pause());
        QTest::qWait(1000);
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
        std::size_t heard = 0;
        while (heard < levels.size() && levels[heard] < 0.1)
            ++heard;
        EXPECT_LE(heard, 210u) << "the tone starts " << heard * 10 << " ms into the part";
        QStringList holes;
        std::size_t run = 0;
        for (std::size_t w = heard; w <= levels.size(); ++w) {
            if (w < levels.size() && levels[w] < 0.05) {
                ++run;
                continue;
            }
            if (run > 2)
                holes << QStringLiteral("%1 s: %2 ms").arg(double(w - run) / 100).arg(run * 10);
            run = 0;
        }
        EXPECT_TRUE(holes.isEmpty()) << "holes after the tone began: " << holes.join("; ").toStdString();
    }
    for (const QString& part : recording.parts)
        QFile::remove(part);
}
