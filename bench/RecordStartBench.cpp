// From the start key to a recording's first picture, and from the resume key to the first
// picture after it, read from the pictures themselves (another program's window shows the
// clock in every picture), with half the processors busy at normal priority: the computer's
// sound on and off, while nothing plays, while paplay plays (it asks the output for two seconds
// of latency) and while the sound server's module-sine plays (likewise). Beside it the ffmpeg
// program's x11grab (with `-f pulse` from the output's monitor when the sound is on), started
// the same way, to its first picture. The output is a sink that really renders that far ahead
// (no reader of the test desktop keeps it prompt); with a player, each start and resume comes
// just after the output has mixed its next round (`ahead_ms`: the output's latency then, the
// median), where a recorder that waited for the sound would wait longest. A whole 1920×1080
// screen at 30 fps; each case QUOBIX_BENCH_START_RUNS times (3), the median counting. Goal:
// within 100 ms of ffmpeg's.
//   scripts/headless build/bench/bench_RecordStartBench
#include "BenchMain.h"
#include "app/prefs/RecSettings.h"
#include "platform/MonotonicClock.h"
#include "platform/Screens.h"
#include "recording/Recorder.h"
#include "support/BusyProcessors.h"
#include "support/ChildProcess.h"
#include "support/ClockWindow.h"
#include "support/FarAheadSpeakers.h"
#include "support/FarTone.h"
#include "support/MediaFixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qcorotask.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

namespace {

using Player = FarTone::Player;

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).section(' ', 0, 2);
}

// Milliseconds from `keyUs` to the clock shown in the first picture of `file`.
std::optional<double> firstPictureAfter(const QString& file, const ClockWindow& clock, std::int64_t keyUs)
{
    int width = 0;
    int height = 0;
    for (const QJsonValue& value : probeMedia(file)["streams"].toArray()) {
        if (value.toObject()["codec_type"].toString() == "video") {
            width = value.toObject()["width"].toInt();
            height = value.toObject()["height"].toInt();
        }
    }
    if (width == 0)
        return std::nullopt;
    const std::optional<std::int64_t> shown = ClockWindow::read(frameAt(file, 0, width, height), clock.rect(), keyUs);
    if (!shown)
        return std::nullopt;
    return double(*shown - keyUs) / 1000;
}

void recordingStart(benchmark::State& state, Player player, bool sound)
{
    const int runs = benchSetting("QUOBIX_BENCH_START_RUNS", 3);
    RecSettings::registerDefaults();
    QTemporaryDir folder(QDir::homePath() + QStringLiteral("/start-XXXXXX"));
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    if (!runFfmpeg(
            {"-v", "error", "-y", "-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*440*t):s=48000:d=600", "-ac", "2", tone})
             .isEmpty()) {
        state.SkipWithError("could not make the tone with ffmpeg");
        return;
    }
    const std::optional<ScreenInfo> screen = Screens::primary();
    if (!screen) {
        state.SkipWithError("no screen");
        return;
    }
    const ClockWindow clock(screen->nativeFrame.topLeft() + QPoint(40, 40));
    const QRect root = screen->nativeFrame;
    const FarAheadSpeakers speakers;
    if (!speakers.isReady()) {
        state.SkipWithError("no far-ahead speakers");
        return;
    }
    std::vector<double> starts, resumes, theirs, ahead;
    QString load;
    for (auto _ : state) {
        for (int run = 0; run < runs; ++run) {
            // A fresh program each run: a new reader of a large buffer meets it at any point of
            // its mixing round.
            const FarTone playing(player, tone);
            QTest::qWait(1200);
            BusyProcessors busy(std::chrono::seconds(60));
            Recorder recorder;
            if (player != Player::none) {
                const std::optional<int> round = speakers.waitForRound(1500, 3000);
                if (!round) {
                    state.SkipWithError("the player does not render far ahead");
                    return;
                }
                ahead.push_back(*round);
            }
            const std::int64_t startKey = MonotonicClock::nowUs();
            auto started = QCoro::waitFor(recorder.start(RecordTarget::screenNamed(screen->name), false, sound, {}));
            if (!started.ok()) {
                static std::string failure;
                failure = started.error().description().toStdString();
                state.SkipWithError(failure.c_str());
                return;
            }
            QTest::qWait(1500);
            QCoro::waitFor(recorder.pause());
            QTest::qWait(500);
            if (player != Player::none)
                speakers.waitForRound(1500, 2500);
            const std::int64_t resumeKey = MonotonicClock::nowUs();
            auto resumed = QCoro::waitFor(recorder.resume());
            QTest::qWait(1000);
            auto stopped = QCoro::waitFor(recorder.stop());
            if (!resumed.ok() || !stopped.ok() || stopped.value().parts.size() != 2) {
                state.SkipWithError("the recording did not resume or stop");
                return;
            }
            if (const auto ms = firstPictureAfter(stopped.value().parts[0], clock, startKey))
                starts.push_back(*ms);
            if (const auto ms = firstPictureAfter(stopped.value().parts[1], clock, resumeKey))
                resumes.push_back(*ms);
            for (const QString& part : stopped.value().parts)
                QFile::remove(part);

            // ffmpeg started the same way, from the moment it is asked.
            const QString file = folder.filePath(QStringLiteral("ffmpeg.mp4"));
            QStringList arguments {"-v", "error", "-y", "-f", "x11grab", "-framerate", "30", "-video_size",
                QStringLiteral("%1x%2").arg(root.width()).arg(root.height()), "-i",
                QStringLiteral("%1+%2,%3").arg(qEnvironmentVariable("DISPLAY")).arg(root.x()).arg(root.y())};
            if (sound)
                arguments << QStringList {"-f", "pulse", "-i", "@DEFAULT_MONITOR@", "-c:a", "aac"};
            arguments << QStringList {
                "-t", "2", "-c:v", "libx264", "-preset", "superfast", "-pix_fmt", "yuv420p", file};
            const std::int64_t theirKey = MonotonicClock::nowUs();
            runProgram(QStringLiteral("ffmpeg"), arguments, QProcessEnvironment::systemEnvironment());
            if (const auto ms = firstPictureAfter(file, clock, theirKey))
                theirs.push_back(*ms);
            QFile::remove(file);
            load = loadAverage();
        }
    }
    const double ours = median(starts);
    const double again = median(resumes);
    const double ffmpeg = median(theirs);
    state.counters["start_ms"] = ours;
    state.counters["resume_ms"] = again;
    state.counters["ffmpeg_ms"] = ffmpeg;
    state.counters["start_over_ffmpeg_ms"] = ours - ffmpeg;
    state.counters["resume_over_ffmpeg_ms"] = again - ffmpeg;
    state.counters["ahead_ms"] = median(ahead);
    const auto list = [](const std::vector<double>& values) {
        QStringList shown;
        for (double v : values)
            shown << QString::number(v, 'f', 0);
        return shown.join(' ');
    };
    state.SetLabel(QStringLiteral("start [%1] resume [%2] ffmpeg [%3] load %4 (%5 processors, half busy)")
                       .arg(list(starts), list(resumes), list(theirs), load)
                       .arg(BusyProcessors::processors())
                       .toStdString());
}

} // namespace

BENCHMARK_CAPTURE(recordingStart, nothing_plays_sound_off, Player::none, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordingStart, nothing_plays_sound_on, Player::none, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordingStart, paplay_sound_off, Player::paplay, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordingStart, paplay_sound_on, Player::paplay, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordingStart, module_sine_sound_on, Player::sine, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
