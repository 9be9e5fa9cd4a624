// Joining a recording's pause segments into one file against the ffmpeg program's concat
// demuxer copying the same segments (-f concat -c copy), in one run. The recording is 1080p30
// with the computer's sound, QUOBIX_BENCH_JOIN_SECONDS long in all (600, ten minutes), in four
// segments of equal length. Reports both times and their ratio (goal: 1.2 or less).
//   build/bench/bench_RecorderJoinBench   (no display needed)
#include "BenchMain.h"
#include "BenchProcess.h"
#include "platform/Folders.h"
#include "recording/Recorder.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <qcorotask.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

constexpr int kSegments = 4;

void recordingJoin(benchmark::State& state)
{
    const int seconds = benchSetting("QUOBIX_BENCH_JOIN_SECONDS", 600);
    QTemporaryDir folder(Folders::temporary() + "/bench-XXXXXX");
    const QString segment = folder.filePath("segment.mp4");
    // One segment made once and laid down as four files: the join copies packets, so only their
    // number and size matter. Both sides read the same four files (reading one file four times
    // would hand ffmpeg a smaller working set).
    if (!makeTestVideo(
            segment, {.seconds = seconds / kSegments, .toneHz = 440, .crf = 23, .gop = 30, .more = {"-bf", "0"}})) {
        state.SkipWithError("could not make the segment with ffmpeg");
        return;
    }
    QStringList parts;
    QByteArray list;
    for (int i = 1; i <= kSegments; ++i) {
        parts << (i == 1 ? folder.filePath("Запись.mp4")
                         : folder.filePath(QStringLiteral("Запись (часть %1).mp4").arg(i)));
        list += "file '" + parts.last().toUtf8() + "'\n";
    }
    const QString listFile = folder.filePath("list.txt");
    QFile listOut(listFile);
    listOut.open(QIODevice::WriteOnly);
    listOut.write(list);
    listOut.close();

    for (auto _ : state) {
        // Both join the same four files, laid down afresh, and each side starts with nothing
        // left to write back, so neither pays for the other's.
        for (const QString& part : parts) {
            QFile::remove(part);
            QFile::copy(segment, part);
        }
        ::sync();
        const ChildRun theirs = runMeasured({"ffmpeg", "-y", "-loglevel", "error", "-f", "concat", "-safe", "0", "-i",
            listFile, "-c", "copy", "-movflags", "+faststart", folder.filePath("theirs.mp4")});
        if (!theirs.ok) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        // ffmpeg only read the parts; ours replaces them.
        ::sync();
        const Stopwatch clock;
        const Result<QString> joined = QCoro::waitFor(Recorder::join(parts, parts.first()));
        const double oursSeconds = clock.seconds();
        if (!joined.ok()) {
            state.SkipWithError(joined.error().message.toUtf8().constData());
            return;
        }
        state.SetIterationTime(oursSeconds);
        state.counters["ours_s"] = oursSeconds;
        state.counters["ffmpeg_s"] = theirs.seconds;
        state.counters["ratio"] = oursSeconds / theirs.seconds;
    }
}

BENCHMARK(recordingJoin)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
