#include "platform/ocr/TesseractLinePool.h"

#include "platform/ocr/TesseractHandle.h"

#include <QThread>
#include <QThreadPool>

#include <tesseract/publictypes.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Smaller pictures (a selected area) are read whole: their layout is found as fast as a line
// is read, and the helpers would only load engines.
constexpr qsizetype kLeastPixels = 640 * 480;
// Blank pixels kept around a line, as the engine reads lines best with a margin.
constexpr int kMargin = 4;
// A helper thread and its engine go after this long without work.
constexpr int kHelperIdleMs = 60'000;
// Engines are big (tens of megabytes each): more helpers than this buy little.
constexpr int kMostHelpers = 7;

int helperCount()
{
    return std::clamp(QThread::idealThreadCount() - 1, 0, kMostHelpers);
}

QThreadPool& helpers()
{
    // Never destroyed: a helper may still be reading when the process ends.
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(std::max(1, helperCount()));
        created->setExpiryTimeout(kHelperIdleMs);
        return created;
    }();
    return *pool;
}

// One reading: the picture, its lines, and what has been read of them.
struct Job {
    QImage pixels;
    QByteArray codes;
    QList<QRect> boxes;
    int ppi = 0;
    std::vector<QStringList> texts;
    std::atomic<qsizetype> next {0};
    std::atomic<bool> failed {false};
    std::mutex mutex;
    std::condition_variable settled;
    int working = 0;
};

// The engine of a helper thread, loaded for the languages of its last job.
tesseract::TessBaseAPI* helperEngine(const QByteArray& codes)
{
    struct Engine {
        TessApiPtr api;
        QByteArray codes;
    };
    thread_local Engine engine;
    if (engine.api && engine.codes == codes)
        return engine.api.get();
    engine.api.reset();
    TessApiPtr api(new tesseract::TessBaseAPI);
    silenceTesseract(*api);
    if (api->Init(nullptr, codes.constData(), tesseract::OEM_LSTM_ONLY) != 0)
        return nullptr;
    silenceTesseract(*api);
    engine.api = std::move(api);
    engine.codes = codes;
    return engine.api.get();
}

// Reads lines of `job` with `api` until none is left.
void work(Job& job, tesseract::TessBaseAPI& api)
{
    // Every thread reads its line alone; the processors are shared out by lines.
    omp_set_max_active_levels(0);
    const QImage& pixels = job.pixels;
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    api.SetImage(pixels.constBits(), pixels.width(), pixels.height(), 3, int(pixels.bytesPerLine()));
    api.SetSourceResolution(job.ppi);
    for (;;) {
        const qsizetype index = job.next.fetch_add(1);
        if (index >= job.boxes.size() || job.failed)
            break;
        const QRect box = job.boxes.at(index);
        api.SetRectangle(box.x(), box.y(), box.width(), box.height());
        if (api.Recognize(nullptr) != 0) {
            job.failed = true;
            break;
        }
        const TessTextPtr text(api.GetUTF8Text());
        QStringList lines;
        if (text) {
            for (const QString& line : QString::fromUtf8(text.get()).split(u'\n')) {
                QString kept = line;
                while (kept.endsWith(u'\r'))
                    kept.chop(1);
                if (!kept.trimmed().isEmpty())
                    lines.append(kept);
            }
        }
        job.texts[std::size_t(index)] = lines;
    }
    api.Clear();
}

void help(const std::shared_ptr<Job>& job)
{
    // The engine loads before the helper joins: the caller never waits for a load, and reads
    // on alone meanwhile.
    if (job->next >= job->boxes.size() || job->failed)
        return;
    tesseract::TessBaseAPI* api = helperEngine(job->codes);
    if (!api)
        return;
    {
        const std::lock_guard lock(job->mutex);
        if (job->next >= job->boxes.size() || job->failed)
            return;
        ++job->working;
    }
    work(*job, *api);
    {
        const std::lock_guard lock(job->mutex);
        --job->working;
    }
    job->settled.notify_all();
}

} // namespace

namespace TesseractLinePool {

QList<QRect> lineBoxes(tesseract::TessBaseAPI& api)
{
    QList<QRect> boxes;
    const std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
    if (!it)
        return boxes;
    do {
        if (!PTIsTextType(it->BlockType()))
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom) && right > left && bottom > top)
            boxes.append(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return boxes;
}

bool bigEnough(const QImage& pixels)
{
    return helperCount() > 0 && qsizetype(pixels.width()) * pixels.height() >= kLeastPixels;
}

std::optional<QStringList> read(
    tesseract::TessBaseAPI& api, const QImage& pixels, const QByteArray& codes, const QList<QRect>& boxes, int ppi)
{
    auto job = std::make_shared<Job>();
    job->pixels = pixels;
    job->codes = codes;
    job->ppi = ppi;
    job->texts.resize(std::size_t(boxes.size()));
    const QRect whole = pixels.rect();
    for (const QRect& box : boxes)
        job->boxes.append(box.adjusted(-kMargin, -kMargin, kMargin, kMargin).intersected(whole));

    const int wanted = std::min<int>(helperCount(), int(boxes.size()) - 1);
    for (int i = 0; i < wanted; ++i)
        helpers().start([job] { help(job); });
    work(*job, api);
    api.SetPageSegMode(tesseract::PSM_AUTO);
    {
        // Helpers that have not started by now find nothing left and touch nothing.
        std::unique_lock lock(job->mutex);
        job->settled.wait(lock, [&job] { return job->working == 0; });
    }
    if (job->failed)
        return std::nullopt;
    QStringList lines;
    for (const QStringList& read : job->texts)
        lines += read;
    return lines;
}

} // namespace TesseractLinePool
