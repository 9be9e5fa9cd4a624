// The editor's preview and ffplay playing the same clip, a white flash and a 1 kHz beep at
// every whole second, one after the other in the same headless desktop while every processor
// is kept busy. Both are watched from outside the same way: the speakers' monitor for the
// beeps and one pixel of the picture, read from the X server, for the flashes. Reports for
// each the beeps heard, the flashes seen and the median and worst distance between a beep and
// its flash (ms), with the load average before each run. The clip lasts
// QUOBIX_BENCH_SYNC_SECONDS (20); QUOBIX_BENCH_SYNC_SIZE sets its picture ("1280x720").
//   scripts/headless build/bench/bench_EditorSyncBench   (needs the headless desktop)
#include "BenchMain.h"
#include "editor/PlayerSurface.h"
#include "editor/VideoEditor.h"
#include "platform/Folders.h"
#include "platform/MonotonicClock.h"
#include "platform/media/PlayerControl.h"
#include "support/AvSyncProbe.h"
#include "support/BusyProcessors.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const QString monitor = QStringLiteral("quobix_speakers.monitor");

double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void report(benchmark::State& state, const char* who, const AvSyncProbe::Offsets& offsets, double load)
{
    const std::string prefix(who);
    state.counters[prefix + "_beeps"] = offsets.beeps;
    state.counters[prefix + "_flashes"] = offsets.flashes;
    state.counters[prefix + "_paired"] = double(offsets.offsetsMs.size());
    state.counters[prefix + "_median_ms"] = offsets.medianAbsMs();
    state.counters[prefix + "_worst_ms"] = offsets.worstAbsMs();
    state.counters[prefix + "_load"] = load;
}

void sync(benchmark::State& state)
{
    const int seconds = benchSetting("QUOBIX_BENCH_SYNC_SECONDS", 20);
    const QString size = qEnvironmentVariableIsSet("QUOBIX_BENCH_SYNC_SIZE")
        ? qEnvironmentVariable("QUOBIX_BENCH_SYNC_SIZE")
        : QStringLiteral("1280x720");
    QTemporaryDir folder(Folders::temporary() + "/bench-XXXXXX");
    const QString clip = folder.filePath("flash.mp4");
    if (!makeFlashBeepClip(clip, seconds, size, 30).isEmpty()) {
        state.SkipWithError("could not make the clip with ffmpeg");
        return;
    }
    for (auto _ : state) {
        BusyProcessors busy(std::chrono::seconds(4 * seconds + 120));

        // The editor.
        {
            VideoEditor editor;
            bool loaded = false;
            editor.onLoaded = [&](bool ok) { loaded = ok; };
            editor.open(clip, VideoEditor::Replace::confirmed);
            if (!waitForEvents([&] { return loaded; }, 60000) || !QTest::qWaitForWindowExposed(editor.window())) {
                state.SkipWithError("the editor did not open the clip");
                return;
            }
            PlayerControl* player = editor.player();
            waitForEvents([&] { return !player->frame().isNull(); }, 20000);
            const QPoint pixel = editor.surface()->mapToGlobal(editor.surface()->videoRect().center().toPoint());
            AvSyncProbe probe;
            if (!probe.start(monitor, pixel).isEmpty()) {
                state.SkipWithError("could not listen to the speakers");
                return;
            }
            const double load = loadAverage();
            QTest::qWait(300);
            // The still first picture was bright before the play: no onset of its beep's flash.
            const std::int64_t playedAtUs = MonotonicClock::nowUs();
            editor.togglePlay();
            waitForEvents([&] { return !player->isPlaying(); }, (seconds + 60) * 1000);
            QTest::qWait(300);
            probe.stop();
            report(state, "editor", probe.offsets(playedAtUs), load);
            editor.closeWindow();
        }

        // ffplay, at the same place on the same screen.
        {
            const QPoint origin(100, 100);
            const int width = 640;
            const int height = 360;
            AvSyncProbe probe;
            if (!probe.start(monitor, origin + QPoint(width / 2, height / 2)).isEmpty()) {
                state.SkipWithError("could not listen to the speakers");
                return;
            }
            const double load = loadAverage();
            QProcess ffplay;
            ffplay.setProcessChannelMode(QProcess::ForwardedOutputChannel);
            ffplay.start(QStringLiteral("ffplay"),
                {QStringLiteral("-autoexit"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-noborder"), QStringLiteral("-left"), QString::number(origin.x()),
                    QStringLiteral("-top"), QString::number(origin.y()), QStringLiteral("-x"), QString::number(width),
                    QStringLiteral("-y"), QString::number(height), clip});
            if (!ffplay.waitForStarted()) {
                state.SkipWithError("ffplay did not start");
                return;
            }
            waitForEvents([&] { return ffplay.state() == QProcess::NotRunning; }, (seconds + 60) * 1000);
            QTest::qWait(300);
            probe.stop();
            report(state, "ffplay", probe.offsets(), load);
        }
    }
}

} // namespace

BENCHMARK(sync)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
