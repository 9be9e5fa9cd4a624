#include "shots/TextGrab.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "platform/BarcodeReader.h"

#include <QImageReader>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <atomic>
#include <memory>

namespace {

constexpr int kLongestPhotoSide = 6000;
// Recognitions running at once; a big picture spreads its lines over the other processors.
constexpr int kSideBySide = 3;

// The workers of the recognitions: several may run side by side, each on a thread of its own
// with its engine. The threads live as long as the process, so the engine a thread keeps loaded
// is there for the next call. Never destroyed: at exit one may be in the middle of a
// recognition nobody waits for any more, and the end of the process takes it down.
QThreadPool& workers()
{
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(kSideBySide);
        created->setExpiryTimeout(-1);
        return created;
    }();
    return *pool;
}

std::atomic<QThread*> gLastReader {nullptr};

TextRecognizer& recognizerOfThisThread()
{
    thread_local std::unique_ptr<TextRecognizer> recognizer = makeTextRecognizer();
    return *recognizer;
}

} // namespace

namespace TextGrab {

OcrLanguages languagesFor(long long stored)
{
    if (stored == 3)
        return OcrLanguages::Automatic;
    if (stored == 1)
        return OcrLanguages::Russian;
    if (stored >= 2)
        return OcrLanguages::English;
    return OcrLanguages::RussianEnglish;
}

QThread* lastReader()
{
    return gLastReader.load();
}

Outcome readNow(const QImage& image, OcrLanguages languages, bool breaks)
{
    gLastReader = QThread::currentThread();
    const ::Result<QStringList> lines = recognizerOfThisThread().lines(image, languages);
    if (!lines.ok())
        return lines.error();
    Result result;
    result.text = lines.value().join(breaks ? QStringLiteral("\n") : QStringLiteral(" "));
    for (const QString& payload : BarcodeReader::payloads(image)) {
        if (!payload.isEmpty() && !result.codes.contains(payload))
            result.codes.append(payload);
    }
    return result;
}

QCoro::Task<Outcome> read(QImage image, std::optional<bool> breaks)
{
    PrefStore& prefs = PrefStore::shared();
    const OcrLanguages languages = languagesFor(prefs.intValue(PrefKey::ocrLang));
    const bool keepBreaks = breaks.value_or(prefs.boolValue(PrefKey::ocrBreaks));
    QFuture<Outcome> running = QtConcurrent::run(&workers(),
        [image = std::move(image), languages, keepBreaks] { return readNow(image, languages, keepBreaks); });
    co_return co_await running;
}

std::optional<QImage> upright(const QUrl& file)
{
    if (!file.isLocalFile())
        return std::nullopt;
    QImageReader reader(file.toLocalFile());
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > kLongestPhotoSide)
        reader.setScaledSize(size.scaled(kLongestPhotoSide, kLongestPhotoSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace TextGrab
