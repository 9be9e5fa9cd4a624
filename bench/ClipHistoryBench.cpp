// The clipboard history with 10,000 records (7,000 of them pinned): start to history loaded,
// the panel's matches for each keystroke of "needle", an xclip copy until it is a record, the
// strip from its opening until it is painted (with the cards of its first screenful; the rest
// of its 200 follow right after that paint), and the strip rebuilt and painted for each
// keystroke of "needle".
// Run inside the headless desktop (bench/clip-history.sh puts CopyQ beside it):
//   scripts/headless build/bench/bench_ClipHistoryBench
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "library/ClipFiles.h"
#include "library/ClipIndex.h"
#include "library/ClipStore.h"
#include "library/ClipText.h"
#include "library/ClipVisible.h"
#include "library/ClipboardWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int itemCount = 10000;
constexpr int pinnedCount = 7000;

// The same words bench/clip-history.sh gives CopyQ.
QString itemText(int i)
{
    static const char* words[] = {"alpha", "бета", "gamma", "дельта", "epsilon", "zeta", "эта", "theta", "iota",
        "kappa", "лямбда", "mu", "nu", "xi", "omicron", "пи", "rho", "sigma", "tau", "upsilon"};
    QString text = QStringLiteral("item %1:").arg(i);
    quint32 seed = quint32(i) * 2654435761u;
    for (int w = 0; w < 12; ++w) {
        seed = seed * 1103515245u + 12345u;
        text += QLatin1Char(' ') + QString::fromUtf8(words[(seed >> 16) % 20]);
    }
    if (i % 100 == 7)
        text += QStringLiteral(" needle");
    return text;
}

void writeFixture()
{
    QList<ClipItem> items;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < itemCount; ++i) {
        ClipItem item;
        item.id = ClipItem::newId();
        item.date = now.addSecs(-i);
        item.text = itemText(i);
        item.bytes = item.text.toUtf8().size();
        item.pinned = i % 10 < 7;
        item.sig = QLatin1String("t:") + ClipText::hash(item.text.toUtf8());
        items << item;
    }
    ClipFiles::ensureFolder(ClipFiles::folder());
    ClipFiles::writeWhole(ClipStore::indexFile(), ClipIndex::encode(items));
}

void startToLoaded(benchmark::State& state)
{
    for (auto _ : state) {
        auto store = std::make_unique<ClipStore>();
        store->start();
        if (store->items().size() != itemCount) {
            state.SkipWithError("the history did not load whole");
            return;
        }
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

void keystroke(benchmark::State& state)
{
    ClipStore store;
    store.start();
    const QString typed = QStringLiteral("needle").left(int(state.range(0)));
    qsizetype shown = 0;
    for (auto _ : state) {
        const QList<ClipItem> visible = ClipVisible::visible(store.items(), typed, ClipVisible::Filter::all);
        shown = visible.size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = double(shown);
}

void copyToRecord(benchmark::State& state)
{
    ClipStore store;
    store.start();
    int n = 0;
    for (auto _ : state) {
        const QByteArray text = "copied " + QByteArray::number(++n) + " " + QByteArray::number(qint64(&state));
        QElapsedTimer clock;
        clock.start();
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
        xclip.write(text);
        xclip.closeWriteChannel();
        while (store.items().isEmpty() || store.items().first().text.toUtf8() != text) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (clock.elapsed() > 5000) {
                state.SkipWithError("the copy was not recorded");
                return;
            }
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        xclip.waitForFinished(2000);
    }
}

// Until `done` (at most 5 s). What it waits for comes from timers (the cards held back for after
// the first paint, the closing slide), so the events are waited for, not only handled.
template <typename Done>
void waitUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
}

void waitForCards(ClipboardWindow& strip)
{
    waitUntil([&] { return strip.cardsWaiting() == 0; });
}

// What the hot key does: the strip opens and is painted with its cards.
void stripShown(benchmark::State& state)
{
    ClipStore store;
    store.start();
    ClipStore::setShared(&store);
    ClipboardWindow strip;
    for (auto _ : state) {
        strip.show();
        while (!strip.panel() || !strip.panel()->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        strip.panel()->repaint();
        state.PauseTiming();
        // The cards past the first screenful come right after the first paint.
        waitForCards(strip);
        if (strip.cells().size() != ClipVisible::maxShown) {
            const std::string why = "the strip showed " + std::to_string(strip.cells().size()) + " of 200 cards"
                + (strip.isOpen() ? "" : ", and closed");
            state.SkipWithError(why.c_str());
            break;
        }
        state.counters["shown"] = double(strip.cells().size());
        strip.close();
        // The next opening starts from a closed strip, not one still sliding out.
        waitUntil([&] { return !strip.isOpen(); });
        state.ResumeTiming();
    }
    ClipStore::setShared(nullptr);
}

// A keystroke in the strip's search: the row is filled anew and painted.
void stripRebuilt(benchmark::State& state)
{
    ClipStore store;
    store.start();
    ClipStore::setShared(&store);
    ClipboardWindow strip;
    strip.show();
    while (!strip.panel() || !strip.panel()->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QLineEdit* field = strip.panel()->field();
    const QString typed = QStringLiteral("needle").left(int(state.range(0)));
    for (auto _ : state) {
        field->setText(typed);
        Q_EMIT field->textEdited(typed);
        strip.panel()->repaint();
        state.PauseTiming();
        waitForCards(strip);
        field->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["shown"] = double(strip.cells().size());
    strip.close();
    ClipStore::setShared(nullptr);
}

} // namespace

BENCHMARK(stripShown)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(stripRebuilt)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(startToLoaded)->Unit(benchmark::kMillisecond);
BENCHMARK(keystroke)->DenseRange(1, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK(copyToRecord)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!(argc > 1 && qstrcmp(argv[1], "--write-fixture") == 0)) {
        qputenv("XDG_DATA_HOME", home.path().toUtf8() + "/data");
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8() + "/config");
        qputenv("XDG_RUNTIME_DIR", home.path().toUtf8() + "/runtime");
    }
    QApplication app(argc, argv);
    RecSettings::registerDefaults();
    PrefStore::shared().set(QLatin1String(PrefKey::clipKeep), 4);
    // "--write-fixture": only writes the 10,000 records into the data home this process was
    // given, for the whole-application measurements of bench/clip-history.sh.
    if (argc > 1 && qstrcmp(argv[1], "--write-fixture") == 0) {
        writeFixture();
        return 0;
    }
    writeFixture();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
