#include "platform/BackendModule.h"
#include "platform/OcrModule.h"
#include "platform/TextRecognizer.h"
#include "platform/ocr/TesseractHandle.h"
#include "platform/ocr/TesseractLinePool.h"

#include <QByteArray>
#include <QPainter>

#include <omp.h>

#include <string_view>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

constexpr char kTessdataPackages[] = "tesseract-ocr-rus, tesseract-ocr-eng";
// Screens show text at about 96 pixels per inch; the engine sizes its noise filters by it.
constexpr int kScreenPpi = 96;

QByteArray languageCodes(OcrLanguages languages)
{
    switch (languages) {
    case OcrLanguages::Russian:
        return "rus";
    case OcrLanguages::English:
        return "eng";
    case OcrLanguages::RussianEnglish:
    case OcrLanguages::Automatic:
        break;
    }
    return "rus+eng";
}

// The engine's parallel loops ask for several threads each; libgomp caps them only by
// OMP_THREAD_LIMIT, read once when the library loads, long before we run. No active parallel
// level gives the same effect: every loop runs on the thread that reached it. The setting
// belongs to the calling thread, so it is made on every call.
void keepEngineSingleThreaded()
{
    omp_set_max_active_levels(0);
}

// The pixels as the engine reads them: 24-bit RGB, rows top first; a transparent image is
// laid on white first, as a viewer shows it.
QImage engineImage(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB888);
    QImage flat(image.size(), QImage::Format_RGB888);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

class TextRecognizerTesseract final : public TextRecognizer {
public:
    Result<QStringList> lines(const QImage& image, OcrLanguages languages) override
    {
        if (image.isNull() || image.width() < 1 || image.height() < 1)
            return Failure {u"Пустое изображение: распознавать нечего"_s};
        keepEngineSingleThreaded();
        const QImage pixels = engineImage(image);
        QByteArray codes = languageCodes(languages);
        if (languages == OcrLanguages::Automatic) {
            if (std::optional<QByteArray> detected = detectedLanguages(pixels))
                codes = *detected;
        }
        tesseract::TessBaseAPI* api = reader(codes);
        if (!api)
            return Failure {u"Нет языковых данных для распознавания текста. Установите пакеты "_s
                + QLatin1StringView(kTessdataPackages)};
        api->SetImage(pixels.constBits(), pixels.width(), pixels.height(), 3, int(pixels.bytesPerLine()));
        api->SetSourceResolution(kScreenPpi);
        if (TesseractLinePool::bigEnough(pixels)) {
            // A big picture: its lines are read side by side on the machine's processors.
            const QList<QRect> boxes = TesseractLinePool::lineBoxes(*api);
            if (boxes.size() >= TesseractLinePool::leastLines) {
                const std::optional<QStringList> read = TesseractLinePool::read(*api, pixels, codes, boxes, kScreenPpi);
                if (!read)
                    return Failure {u"Не получилось распознать текст"_s};
                return *read;
            }
            api->SetImage(pixels.constBits(), pixels.width(), pixels.height(), 3, int(pixels.bytesPerLine()));
            api->SetSourceResolution(kScreenPpi);
        }
        const int status = api->Recognize(nullptr);
        QStringList found;
        if (status == 0) {
            TessIteratorPtr it(api->GetIterator());
            if (it) {
                do {
                    const TessTextPtr text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                    if (!text)
                        continue;
                    QString line = QString::fromUtf8(text.get());
                    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
                        line.chop(1);
                    if (!line.trimmed().isEmpty())
                        found.append(line);
                } while (it->Next(tesseract::RIL_TEXTLINE));
            }
        }
        api->Clear();
        if (status != 0)
            return Failure {u"Не получилось распознать текст"_s};
        return found;
    }

private:
    // The engine loaded for `codes`, loading it anew when the languages changed; null when
    // the data of a language is missing.
    tesseract::TessBaseAPI* reader(const QByteArray& codes)
    {
        if (text && textCodes == codes)
            return text.get();
        text.reset();
        TessApiPtr api(new tesseract::TessBaseAPI);
        silenceTesseract(*api);
        if (api->Init(nullptr, codes.constData(), tesseract::OEM_LSTM_ONLY) != 0)
            return nullptr;
        silenceTesseract(*api);
        api->SetPageSegMode(tesseract::PSM_AUTO);
        text = std::move(api);
        textCodes = codes;
        return text.get();
    }

    // The languages for the script the text is written in, by the engine's script detection;
    // none when it gives no answer (no detection data, too little text, another script).
    std::optional<QByteArray> detectedLanguages(const QImage& pixels)
    {
        if (!osdTried) {
            osdTried = true;
            TessApiPtr api(new tesseract::TessBaseAPI);
            silenceTesseract(*api);
            if (api->Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) == 0) {
                silenceTesseract(*api);
                api->SetPageSegMode(tesseract::PSM_OSD_ONLY);
                osd = std::move(api);
            }
        }
        if (!osd)
            return std::nullopt;
        osd->SetImage(pixels.constBits(), pixels.width(), pixels.height(), 3, int(pixels.bytesPerLine()));
        osd->SetSourceResolution(kScreenPpi);
        int degrees = 0;
        float orientationConfidence = 0;
        const char* script = nullptr;
        float scriptConfidence = 0;
        const bool answered
            = osd->DetectOrientationScript(&degrees, &orientationConfidence, &script, &scriptConfidence);
        osd->Clear();
        if (!answered || !script)
            return std::nullopt;
        const QByteArray name(script);
        // Russian screens name programs and sites in Latin letters too.
        if (name == "Cyrillic")
            return QByteArray("rus+eng");
        if (name == "Latin")
            return QByteArray("eng");
        return std::nullopt;
    }

    TessApiPtr text;
    QByteArray textCodes;
    TessApiPtr osd;
    bool osdTried = false;
};

} // namespace

QUOBIX_MODULE_ENTRY TextRecognizer* quobixMakeTextRecognizer()
{
    return new TextRecognizerTesseract;
}
// The program finds the entry by this name and calls it as this type.
static_assert(std::string_view(OcrModule::makeRecognizerName) == "quobixMakeTextRecognizer");
static_assert(std::is_same_v<decltype(quobixMakeTextRecognizer), OcrModule::MakeRecognizer>);
