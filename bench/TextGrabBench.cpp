// Text recognition as the text commands run it, on the pictures bench/ocr.sh hands over:
// the engine alone (Tesseract, Russian and English, automatic page layout) and the whole
// reading with the barcode search, each with its models already loaded, as from the second
// capture on: wall time (real_time) and the processor time of the whole process, helper
// threads included (the counter process_cpu_ms). bench/ocr.sh runs the tesseract command line
// on the same pictures beside it.
//   bench_TextGrabBench --fixtures DIR            draws region.png (800×300) and screen.png
//   QUOBIX_OCR_FIXTURES=DIR bench_TextGrabBench   measures them
#include "platform/TextRecognizer.h"
#include "shots/TextGrab.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

const QStringList kRussian {
    QStringLiteral("Снимок области сохраняется в папку «Изображения» и сразу копируется."),
    QStringLiteral("Запись экрана идёт со звуком системы и микрофона, паузы режутся сами."),
    QStringLiteral("История буфера обмена хранит последние двести фрагментов текста."),
    QStringLiteral("Нажмите Ctrl+Shift+4, выделите текст на экране, и он будет скопирован."),
};
const QStringList kEnglish {
    QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank."),
    QStringLiteral("Build 2026.12 fixes the window picker on screens left of the primary."),
    QStringLiteral("See https://quobix.ru/help for keyboard shortcuts and settings."),
};

void paragraph(QPainter& painter, QPoint at, int pixelSize, const QStringList& lines, int width)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    const int step = pixelSize * 3 / 2;
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(at.x(), at.y() + int(i) * step, width, step), Qt::AlignLeft, lines.at(i));
}

// An area a user would select: a few lines of both languages at screen size.
QImage region()
{
    QImage image(800, 300, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    painter.setPen(QColor(30, 30, 30));
    paragraph(painter, {16, 16}, 15, kRussian, 780);
    paragraph(painter, {16, 16 + 4 * 22 + 12}, 15, kEnglish, 780);
    return image;
}

// A full text-heavy screen: a dark title bar, a side list and two columns of text in both
// languages at 13 to 16 pixels.
QImage screen()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(245, 246, 248));
    QPainter painter(&image);
    painter.fillRect(0, 0, 1920, 36, QColor(40, 42, 48));
    painter.setPen(QColor(230, 230, 230));
    paragraph(painter, {16, 8}, 14, {QStringLiteral("Quobix — Настройки и справка")}, 800);
    painter.fillRect(0, 36, 280, 1044, QColor(232, 234, 238));
    painter.setPen(QColor(40, 40, 40));
    paragraph(painter, {20, 60}, 14,
        {QStringLiteral("Общие"), QStringLiteral("Снимки"), QStringLiteral("Запись"), QStringLiteral("Буфер обмена"),
            QStringLiteral("Горячие клавиши"), QStringLiteral("Облако"), QStringLiteral("Updates"),
            QStringLiteral("About")},
        240);
    int y = 60;
    for (int block = 0; block < 6; ++block) {
        const int size = 13 + block % 4;
        paragraph(painter, {320, y}, size, block % 2 ? kEnglish : kRussian, 760);
        paragraph(painter, {1120, y}, size, block % 2 ? kRussian : kEnglish, 780);
        y += size * 3 / 2 * 4 + 40;
    }
    return image;
}

QImage fixture(const char* name)
{
    const char* dir = std::getenv("QUOBIX_OCR_FIXTURES");
    return QImage(QDir(QString::fromLocal8Bit(dir ? dir : ".")).filePath(QString::fromLatin1(name)));
}

// The processor time of every thread of the process per iteration since `start`, in ms.
void processTime(benchmark::State& state, std::clock_t start)
{
    const double spent = double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
    state.counters["process_cpu_ms"] = spent / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void engine(benchmark::State& state, const char* name)
{
    const QImage image = fixture(name);
    if (image.isNull()) {
        state.SkipWithError("no fixture: run bench/ocr.sh");
        return;
    }
    std::unique_ptr<TextRecognizer> recognizer = makeTextRecognizer();
    (void)recognizer->lines(image, OcrLanguages::RussianEnglish); // loads the models
    const std::clock_t start = std::clock();
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizer->lines(image, OcrLanguages::RussianEnglish));
    processTime(state, start);
}

void wholeRead(benchmark::State& state, const char* name)
{
    const QImage image = fixture(name);
    if (image.isNull()) {
        state.SkipWithError("no fixture: run bench/ocr.sh");
        return;
    }
    (void)TextGrab::readNow(image, OcrLanguages::RussianEnglish, true);
    const std::clock_t start = std::clock();
    for (auto _ : state)
        benchmark::DoNotOptimize(TextGrab::readNow(image, OcrLanguages::RussianEnglish, true));
    processTime(state, start);
}

BENCHMARK_CAPTURE(engine, region, "region.png")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(wholeRead, region, "region.png")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(engine, screen, "screen.png")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(wholeRead, screen, "screen.png")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--fixtures") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        const QDir dir(QString::fromLocal8Bit(argv[2]));
        const bool written = region().save(dir.filePath(QStringLiteral("region.png")))
            && screen().save(dir.filePath(QStringLiteral("screen.png")));
        return written ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
