// Joining a recording's pause segments into one file against the ffmpeg program's concat
// demuxer copying the same segments (-f concat -c copy), each twice in turns, the quicker run
// of each counting. The recording is 1080p30 with the computer's sound,
// QUOBIX_BENCH_JOIN_SECONDS long in all (600, ten minutes), in four segments of equal length.
// Reports both times and their ratio (goal: 1.2 or less).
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

#include <optional>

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

    // The parts laid down afresh, with nothing left to write back and the disk given a moment:
    // a big file just written or deleted slows the next big write on some disks by half or
    // more, whoever writes it (ffmpeg alone measured 1.3 s, then 2.6 s).
    const auto settle = [] {
        ::sync();
        ::sleep(2);
    };
    const auto layParts = [&] {
        for (const QString& part : parts) {
            QFile::remove(part);
            QFile::copy(segment, part);
        }
        settle();
    };
    // ffmpeg only reads the parts; ours replaces them. Each side runs twice, in turns (ffmpeg
    // first, then ours first), and its quicker run counts, so neither pays for the other's.
    const auto theirs = [&]() -> std::optional<double> {
        layParts();
        const ChildRun run = runMeasured({"ffmpeg", "-y", "-loglevel", "error", "-f", "concat", "-safe", "0", "-i",
            listFile, "-c", "copy", "-movflags", "+faststart", folder.filePath("theirs.mp4")});
        QFile::remove(folder.filePath("theirs.mp4"));
        settle();
        return run.ok ? std::optional(run.seconds) : std::nullopt;
    };
    const auto ours = [&]() -> Result<double> {
        layParts();
        const Stopwatch clock;
        const Result<JoinedRecording> joined = QCoro::waitFor(Recorder::join(parts, parts.first()));
        const double seconds = clock.seconds();
        QFile::remove(parts.first());
        settle();
        if (!joined.ok())
            return joined.error();
        return seconds;
    };
    for (auto _ : state) {
        double best = 1e9;
        double bestTheirs = 1e9;
        for (int round = 0; round < 2; ++round) {
            std::optional<double> ffmpegSeconds;
            Result<double> oursSeconds = 0.0;
            if (round == 0) {
                ffmpegSeconds = theirs();
                oursSeconds = ours();
            } else {
                oursSeconds = ours();
                ffmpegSeconds = theirs();
            }
            if (!ffmpegSeconds) {
                state.SkipWithError("ffmpeg failed");
                return;
            }
            if (!oursSeconds.ok()) {
                state.SkipWithError(oursSeconds.error().message.toUtf8().constData());
                return;
            }
            best = std::min(best, oursSeconds.value());
            bestTheirs = std::min(bestTheirs, *ffmpegSeconds);
        }
        state.SetIterationTime(best);
        state.counters["ours_s"] = best;
        state.counters["ffmpeg_s"] = bestTheirs;
        state.counters["ratio"] = best / bestTheirs;
    }
}

BENCHMARK(recordingJoin)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
