// The screen stream of the whole screen at 60 (or FPS) pictures per second with the system
// sound: processor cores used, pictures kept against the rate asked, moments lost to load,
// processor time per kept picture, and how far sound and picture ends lie apart.
// bench/screen-recording.sh runs it beside ffmpeg's own x11grab on the same screen.
//   bench_ScreenStreamBench --animate          a full-screen window that changes every frame
//   bench_ScreenStreamBench --record SECONDS FILE [FPS]
#include "platform/MonotonicClock.h"
#include "platform/ScreenStream.h"
#include "platform/Screens.h"

#include <QApplication>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>

namespace {

class Animation : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const double t = double(MonotonicClock::nowUs()) / 1e6;
        const int shift = int(t * 240) % width();
        QLinearGradient gradient(shift, 0, shift + width() / 2, height());
        gradient.setColorAt(0, QColor::fromHsv(int(t * 60) % 360, 200, 230));
        gradient.setColorAt(1, QColor::fromHsv(int(t * 60 + 180) % 360, 200, 120));
        painter.fillRect(rect(), gradient);
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 48));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(t, 'f', 3));
    }
};

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int record(int seconds, const QString& file, int fps)
{
    const QRect screen = Screens::primary()->nativeFrame;
    ScreenStreamSettings settings;
    settings.display = screen;
    settings.source = screen;
    settings.size = QSize(screen.width() & ~1, screen.height() & ~1);
    settings.fps = fps;
    settings.queueDepth = fps > 30 ? 8 : 5;
    settings.showsCursor = true;
    settings.systemAudio = true;
    settings.file = file;
    const double cpuBefore = cpuSeconds();
    const std::int64_t wallBefore = MonotonicClock::nowUs();
    auto stream = ScreenStream::start(settings, {});
    if (!stream.ok()) {
        std::fprintf(stderr, "start failed: %s\n", qPrintable(stream.error().message));
        return 1;
    }
    QThread::sleep(unsigned(seconds));
    const auto stopped = stream.value()->stop(10000);
    const double wall = double(MonotonicClock::nowUs() - wallBefore) / 1e6;
    const double cpu = cpuSeconds() - cpuBefore;
    const ScreenStreamStats stats = stream.value()->stats();
    const long long asked = (long long)seconds * fps;
    std::printf("quobix: cores %.2f, pictures kept %lld of %lld asked at %d/s (%.3f), %lld grabbed, "
                "%lld moments lost to load, %.1f ms of processor a kept picture, "
                "sound end − picture end %.1f ms, stop %s\n",
        cpu / wall, (long long)stats.framesKept, asked, fps, double(stats.framesKept) / double(asked),
        (long long)stats.framesOffered, (long long)stats.framesMissed,
        stats.framesKept ? cpu * 1000.0 / double(stats.framesKept) : 0.0,
        double(stats.audioEndUs - stats.videoEndUs) / 1000.0, stopped.ok() ? "ok" : "failed");
    // Where a picture's time goes: a stage above 16.7 ms a picture cannot keep up with 60/s.
    const auto perPicture = [](std::int64_t us, std::int64_t pictures) {
        return pictures ? double(us) / 1000.0 / double(pictures) : 0.0;
    };
    std::printf("quobix: grab %.2f ms a picture, convert %.2f ms, encode %.2f ms\n",
        perPicture(stats.grabBusyUs, stats.framesOffered), perPicture(stats.convertBusyUs, stats.framesKept),
        perPicture(stats.encodeBusyUs, stats.framesKept));
    return stopped.ok() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--animate"))) {
        Animation window;
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(Screens::primary()->frame);
        window.show();
        QTimer timer;
        timer.callOnTimeout([&] { window.update(); });
        timer.start(16);
        return app.exec();
    }
    const qsizetype at = args.indexOf(QStringLiteral("--record"));
    if (at < 0 || at + 2 >= args.size()) {
        std::fprintf(stderr, "usage: %s --animate | --record SECONDS FILE [FPS]\n", argv[0]);
        return 2;
    }
    const int fps = at + 3 < args.size() ? args[at + 3].toInt() : 60;
    return record(args[at + 1].toInt(), args[at + 2], fps > 0 ? fps : 60);
}
