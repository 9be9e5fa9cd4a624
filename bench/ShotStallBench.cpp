// The main thread during an area shot with frozen screens ("shot.freeze" on, the default): from
// the area command (what the hot key runs) through the selection, dragged by xdotool, to the
// quick-access card on screen. The counter longest_stall_ms is the longest time the main
// thread went without turning (a 1 ms timer's longest gap); the card's picture is the whole
// screen, so finishing and encoding it weigh most.
//   scripts/headless --size 1920x1080 build/bench/bench_ShotStallBench
#include "app/prefs/AfterShot.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "app/shell/AppDelegate.h"
#include "capture/AreaSelector.h"
#include "shots/QuickAccess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace {

// Runs the event loop until `done` holds or `limitMs` passes, noting the longest gap of a 1 ms
// timer in `longest`; false on the limit.
bool turnUntil(const std::function<bool()>& done, qint64& longest, int limitMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(1);
    bool reached = false;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (done()) {
            reached = true;
            loop.quit();
        } else if (now > qint64(limitMs) * 1'000'000) {
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    return reached;
}

void frozenAreaShot(benchmark::State& state)
{
    RecSettings::registerDefaults();
    PrefStore& prefs = PrefStore::shared();
    prefs.set(PrefKey::shotFreeze, true);
    prefs.set(PrefKey::soundOn, false);
    AfterShot cardOnly;
    cardOnly.overlay = true;
    AppDelegate delegate;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (auto _ : state) {
        qint64 longest = 0;
        delegate.selectArea(cardOnly);
        if (!turnUntil([&] { return !delegate.areaSelector().windows().isEmpty(); }, longest)) {
            state.SkipWithError("no selection");
            return;
        }
        // The drag runs beside the event loop, as a hand would.
        QProcess drag;
        drag.start(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(screen.left() + 1), QString::number(screen.top() + 1),
                QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                QString::number(screen.right() - 1), QString::number(screen.bottom() - 1), QStringLiteral("mouseup"),
                QStringLiteral("1")});
        const qsizetype before = delegate.quickAccess().cards().size();
        if (!turnUntil([&] { return delegate.quickAccess().cards().size() > before; }, longest)) {
            state.SkipWithError("no card");
            return;
        }
        drag.waitForFinished(5000);
        state.counters["longest_stall_ms"] = std::max(state.counters["longest_stall_ms"].value, longest / 1e6);
        for (QuickCard* card : delegate.quickAccess().cards())
            delegate.quickAccess().close(card);
        qint64 ignored = 0;
        turnUntil([] { return false; }, ignored, 500);
    }
}

BENCHMARK(frozenAreaShot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
