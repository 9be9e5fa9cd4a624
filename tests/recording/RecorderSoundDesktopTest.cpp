// The recorded sound against the real headless desktop's PulseAudio on a machine half of whose
// processors are kept busy: a continuous tone into the null output, recorded in two segments with
// a pause between and joined, must come out without holes and in step with the pictures; a
// sound server that dies mid-recording is told once for each source and the recording goes on.
#include "app/prefs/RecSettings.h"
#include "platform/AudioCapture.h"
#include "platform/Folders.h"
#include "platform/MonotonicClock.h"
#include "platform/ScreenStream.h"
#include "platform/Screens.h"
#include "platform/media/PreviewPlayer.h"
#include "recording/Recorder.h"
#include "support/BusyProcessors.h"
#include "support/DesktopRect.h"
#include "support/EventWait.h"
#include "support/MediaFixtures.h"
#include "support/SoundServerOutage.h"
#include "video/CutSource.h"
#include "video/VideoCut.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <qcorotask.h>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>

namespace {

constexpr int kRate = 48000;
constexpr double kHigh = 440; // heard as a tone; its phase shows a seam within a segment
constexpr double kLow = 10;   // its phase shows where a segment's sound lies against the clock

// A tone of two sines on the default output for the object's lifetime.
class TwoSines {
public:
    TwoSines()
    {
        const QString folder = Folders::caches() + QStringLiteral("/tones");
        QDir().mkpath(folder);
        path = folder + QStringLiteral("/two-sines.wav");
        made = runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("aevalsrc=0.3*sin(2*PI*%1*t)+0.3*sin(2*PI*%2*t):s=48000:d=90").arg(kHigh).arg(kLow), path});
        player.start(QStringLiteral("paplay"), {path});
        player.waitForStarted();
        QTest::qWait(500);
    }
    ~TwoSines()
    {
        player.kill();
        player.waitForFinished();
    }
    bool isPlaying() const { return made.isEmpty() && player.state() == QProcess::Running; }

private:
    QString path;
    QString made;
    QProcess player;
};

QString outputFolder()
{
    const QString folder = Folders::movies() + QStringLiteral("/sound-tests");
    QDir().mkpath(folder);
    return folder;
}

double videoDuration(const QString& path)
{
    for (const QJsonValue& stream : probeMedia(path)["streams"].toArray()) {
        if (stream.toObject()["codec_type"].toString() == "video")
            return stream.toObject()["duration"].toString().toDouble();
    }
    return 0;
}

double audioDuration(const QString& path)
{
    for (const QJsonValue& stream : probeMedia(path)["streams"].toArray()) {
        if (stream.toObject()["codec_type"].toString() == "audio")
            return stream.toObject()["duration"].toString().toDouble();
    }
    return 0;
}

// The runs of silent 10-ms windows from `from` to `to` (window numbers), as "at s: ms" notes,
// those longer than `longerThanMs` only.
QStringList silences(const std::vector<double>& levels, std::size_t from, std::size_t to, int longerThanMs = 20)
{
    QStringList found;
    std::size_t run = 0;
    for (std::size_t i = from; i <= std::min(to, levels.size()); ++i) {
        const bool silent = i < std::min(to, levels.size()) && levels[i] < 0.05;
        if (silent) {
            ++run;
            continue;
        }
        if (int(run) * 10 > longerThanMs)
            found << QStringLiteral("%1 s: %2 ms").arg(double(i - run) / 100).arg(run * 10);
        run = 0;
    }
    return found;
}

// The phase (in cycles) of a sine of `hz` in `samples`, whose first sample was taken at
// `firstSec` on the clock the tone's phase is measured against.
double phaseOf(const std::vector<float>& samples, double hz, double firstSec)
{
    double in = 0;
    double quadrature = 0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double angle = 2 * std::numbers::pi * hz * (firstSec + double(n) / kRate);
        in += samples[n] * std::cos(angle);
        quadrature += samples[n] * std::sin(angle);
    }
    return std::atan2(in, quadrature) / (2 * std::numbers::pi);
}

// The largest distance (in cycles) of any phase from the first one, the wrap-around considered.
double phaseSpread(const std::vector<double>& phases)
{
    double spread = 0;
    for (double phase : phases) {
        double d = std::fmod(phase - phases.front(), 1.0);
        if (d > 0.5)
            d -= 1;
        if (d < -0.5)
            d += 1;
        spread = std::max(spread, std::abs(d));
    }
    return spread;
}

struct Segment {
    QString file;
    std::int64_t firstPictureUs = 0;
    std::int64_t firstToneUs = 0; // when the first loud block came from the output
    ScreenStreamStats stats;
    double heardSec = 0; // where the tone starts in the file
};

Segment recordSegment(const QString& file, int seconds)
{
    ScreenStreamSettings settings;
    const QRect root = Screens::primary()->nativeFrame;
    settings.display = root;
    settings.source = QRect(root.topLeft(), QSize(320, 240));
    settings.size = QSize(320, 240);
    settings.fps = 30;
    settings.systemAudio = true;
    settings.file = file;
    auto first = std::make_shared<std::atomic<std::int64_t>>(0);
    settings.onFirstPicture = [first](std::int64_t at) { *first = at; };
    auto tone = std::make_shared<std::atomic<std::int64_t>>(0);
    settings.onSound = [tone](const float* samples, int frames, int channels) {
        for (int i = 0; i < frames * channels && *tone == 0; ++i) {
            if (std::abs(samples[i]) > 0.2f)
                *tone = MonotonicClock::nowUs();
        }
    };
    auto stream = ScreenStream::start(settings, [](QString) {});
    Segment segment {file};
    if (!stream.ok()) {
        ADD_FAILURE() << stream.error().message.toStdString();
        return segment;
    }
    EXPECT_FALSE(stream.value()->systemAudioProblem());
    QTest::qWait(seconds * 1000);
    EXPECT_TRUE(stream.value()->stop().ok());
    segment.firstPictureUs = *first;
    segment.firstToneUs = *tone;
    segment.stats = stream.value()->stats();
    return segment;
}

} // namespace

TEST(RecorderSound, AToneRecordedWithAPauseOnABusyMachineHasNoHoleAndKeepsItsPhase)
{
    TwoSines tone;
    ASSERT_TRUE(tone.isPlaying());
    const QString base = outputFolder() + QStringLiteral("/paused.mp4");
    const QString second = Recorder::partFile(base, 2);
    QFile::remove(base);
    QFile::remove(second);

    std::vector<Segment> segments;
    {
        BusyProcessors busy(std::chrono::seconds(60));
        segments.push_back(recordSegment(base, 10));
        QTest::qWait(1000); // the pause
        segments.push_back(recordSegment(second, 10));
    }
    ASSERT_EQ(segments.size(), 2u);

    for (Segment& segment : segments) {
        SCOPED_TRACE(segment.file.toStdString());
        ASSERT_GT(segment.firstPictureUs, 0);
        ASSERT_GT(segment.firstToneUs, 0) << "the tone was never handed over";
        // Sound and pictures end together, so the next segment joins on where both end.
        const double length = audioDuration(segment.file);
        EXPECT_NEAR(length, videoDuration(segment.file), 0.002);
        const std::vector<float> samples = samplesBetween(segment.file, 0, length);
        const std::vector<double> levels = windowLevels(samples);
        ASSERT_GT(levels.size(), 900u);
        // The pictures do not wait for the sound: paplay's output mixes up to two seconds ahead,
        // and a new reader gets its first block only with the next mix. The tone is there from
        // where it was taken, no later than it was handed over (within 100 ms).
        std::size_t first = 0;
        while (first < levels.size() && levels[first] < 0.1)
            ++first;
        const double handedSec = double(segment.firstToneUs - segment.firstPictureUs) / 1e6;
        EXPECT_LE(first, std::size_t(std::max(0.0, handedSec) * 100) + 10)
            << "the sound starts " << first * 10 << " ms after the picture, handed over after " << handedSec << " s";
        segment.heardSec = double(first) / 100;
        // No silence longer than 20 ms up to the end.
        const QStringList holes = silences(levels, first, levels.size());
        EXPECT_TRUE(holes.isEmpty()) << holes.join("; ").toStdString();

        // The high sine's phase against the file's own time runs on without a seam.
        std::vector<double> high;
        for (double at = segment.heardSec + 0.2; at + 0.05 < length - 0.1; at += 0.25) {
            const auto from = std::size_t(at * kRate);
            high.push_back(phaseOf(std::vector<float>(samples.begin() + std::ptrdiff_t(from),
                                       samples.begin() + std::ptrdiff_t(from + kRate / 20)),
                kHigh, at));
        }
        EXPECT_LT(phaseSpread(high), 0.05) << "a seam inside the segment";
    }

    // Against the clock the pictures are stamped with, both segments' sound lies where it was
    // played: the low sine's phase is the same in both, so the joined recording runs on from
    // the first segment into the second as the tone did, the pause cut out and nothing else.
    // Within 15 ms, far under a frame: the sound server hands a monitor's sound over a few ms
    // before it plays, by an amount that differs from one stream to the next.
    std::vector<double> low;
    for (const Segment& segment : segments) {
        const double length = audioDuration(segment.file);
        for (double at = segment.heardSec + 0.5; at + 0.5 < length - 0.2; at += 1.0) {
            const std::vector<float> samples = samplesBetween(segment.file, at, at + 0.5);
            low.push_back(phaseOf(samples, kLow, double(segment.firstPictureUs) / 1e6 + at));
        }
    }
    QStringList lowShown;
    for (double phase : low)
        lowShown << QString::number(phase, 'f', 3);
    EXPECT_LT(phaseSpread(low), 0.15) << "the segments' sound is off the pictures' clock: "
                                      << lowShown.join(' ').toStdString();

    // Joined, the recording has no hole at the join either: the first segment's sound runs up
    // to it, and the second's from its first block on.
    const double firstLength = videoDuration(base);
    auto joined = QCoro::waitFor(Recorder::join({base, second}, base));
    ASSERT_TRUE(joined.ok()) << joined.error().message.toStdString();
    const double length = audioDuration(base);
    EXPECT_NEAR(length, videoDuration(base), 0.002);
    const std::vector<double> levels = windowLevels(samplesBetween(base, 0, length));
    const auto join = std::size_t(firstLength * 100);
    const auto resumed = join + std::size_t(segments[1].heardSec * 100);
    QStringList holes = silences(levels, join > 100 ? join - 100 : 0, join);
    holes += silences(levels, resumed, resumed + 100);
    EXPECT_TRUE(holes.isEmpty()) << "at the join (" << firstLength << " s): " << holes.join("; ").toStdString();
}

TEST(RecorderSound, ASoundServerThatDiesIsToldOnceForEachSourceAndTheRecordingGoesOn)
{
    RecSettings::registerDefaults();
    SoundServerOutage outage;
    ASSERT_TRUE(outage.isKnown()) << "the test desktop's PulseAudio is not found";
    Recorder recorder;
    QStringList told;
    bool onMainThread = true;
    recorder.onSoundSourceFailed = [&](bool microphone, QString reason) {
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        told << (microphone ? QStringLiteral("microphone: ") : QStringLiteral("computer: ")) + reason;
    };
    auto started = QCoro::waitFor(
        recorder.start(RecordTarget::area(desktopOf(QRect(0, 0, 320, 240))), true, true, std::nullopt));
    ASSERT_TRUE(started.ok()) << started.error().description().toStdString();
    QTest::qWait(1500);
    outage.kill();
    QTest::qWait(2500);
    ASSERT_TRUE(recorder.isRecording()) << "the pictures go on";
    const double elapsed = recorder.elapsed();
    auto stopped = QCoro::waitFor(recorder.stop());
    ASSERT_TRUE(stopped.ok()) << stopped.error().description().toStdString();
    EXPECT_TRUE(onMainThread);
    ASSERT_EQ(told.size(), 2) << told.join("; ").toStdString();
    EXPECT_TRUE(told[0].startsWith("microphone") != told[1].startsWith("microphone")) << told.join("; ").toStdString();
    for (const QString& reason : told)
        EXPECT_TRUE(reason.contains(QStringLiteral("звуковой сервер"))) << reason.toStdString();

    // The file plays with its picture to the end, its sound beside it as long.
    const StoppedRecording recording = stopped.value();
    ASSERT_EQ(recording.parts.size(), 1);
    const QString file = recording.parts[0];
    EXPECT_NEAR(videoDuration(file), elapsed, 0.5);
    EXPECT_NEAR(audioDuration(file), videoDuration(file), 0.1);
    const RgbFrame last = lastFrame(file, 320, 240);
    EXPECT_FALSE(last.pixels.isEmpty()) << "the last picture decodes";
    QFile::remove(file);
}

TEST(RecorderSound, OurOwnSoundStaysOutOfTheComputersSoundAndAnotherProgramsIsIn)
{
    // Our process plays a 440 Hz clip through the editor's player; paplay plays 1000 Hz.
    const QString folder = outputFolder();
    const QString clip = folder + QStringLiteral("/own-tone.mp4");
    const QString other = folder + QStringLiteral("/other-tone.wav");
    ASSERT_EQ(runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=64x64:r=30:d=20", "-f", "lavfi",
                  "-i", "sine=frequency=440:sample_rate=48000:d=20", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                  "aac", "-shortest", clip}),
        "");
    ASSERT_EQ(runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:d=20", "-ac",
                  "2", other}),
        "");
    Result<CutSource, CutError> source = CutSource::load(clip);
    ASSERT_TRUE(source.ok());
    Result<CutBuild, CutError> built
        = VideoCut::build({source.value()}, {CutClip {0, source.value().start, source.value().end, 0}});
    ASSERT_TRUE(built.ok());
    PreviewPlayer player(PreviewPlayer::Sound::play);
    player.setItem(built.value().composition);
    player.play();
    QProcess paplay;
    paplay.start(QStringLiteral("paplay"), {other});
    ASSERT_TRUE(paplay.waitForStarted());

    // What the output plays, both tones, heard beside the recording.
    std::mutex mutex;
    std::vector<float> played;
    auto monitor = AudioCapture::open(
        AudioCapture::systemSound(), {48000, 1}, [&](const float* samples, int frames, std::int64_t) {
            std::lock_guard lock(mutex);
            played.insert(played.end(), samples, samples + frames);
        });
    ASSERT_TRUE(monitor.ok()) << monitor.error().message.toStdString();
    QTest::qWait(1000);

    const QString file = folder + QStringLiteral("/own-left-out.mp4");
    QFile::remove(file);
    const Segment segment = recordSegment(file, 4);
    monitor.value()->stop();
    paplay.kill();
    paplay.waitForFinished();
    player.pause();

    const auto amplitude = [](const std::vector<float>& samples, double hz) {
        double in = 0;
        double quadrature = 0;
        for (std::size_t n = 0; n < samples.size(); ++n) {
            const double angle = 2 * std::numbers::pi * hz * double(n) / kRate;
            in += samples[n] * std::cos(angle);
            quadrature += samples[n] * std::sin(angle);
        }
        return 2 * std::hypot(in, quadrature) / double(std::max<std::size_t>(samples.size(), 1));
    };
    {
        std::lock_guard lock(mutex);
        ASSERT_GT(played.size(), std::size_t(2 * kRate));
        // A second from the middle of what the output played, away from both ends of the tones.
        const auto middle = played.begin() + std::ptrdiff_t(played.size() / 2);
        const std::vector<float> heard(middle - kRate / 2, middle + kRate / 2);
        EXPECT_GT(amplitude(heard, 440), 0.05) << "our own tone plays on the output";
        EXPECT_GT(amplitude(heard, 1000), 0.05);
    }
    const std::vector<float> recorded = samplesBetween(file, 1.0, 3.0);
    ASSERT_EQ(recorded.size(), std::size_t(2 * kRate));
    EXPECT_GT(amplitude(recorded, 1000), 0.1) << "the other program's tone is recorded";
    EXPECT_LT(amplitude(recorded, 440), 0.005) << "our own tone is not";
}
