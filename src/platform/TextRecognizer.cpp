#include "platform/TextRecognizer.h"

#include "platform/BackendModule.h"
#include "platform/LookAlikeLetters.h"
#include "platform/OcrModule.h"

using namespace Qt::StringLiterals;

namespace {

BackendModule& ocrModule()
{
    static BackendModule module(QLatin1StringView(OcrModule::fileName), u"Распознавание текста"_s);
    return module;
}

// Stands for the engine's recogniser until the first recognition, which loads the module and
// makes the real one; a recogniser that was never asked to read costs no engine at all.
class TextRecognizerOnDemand final : public TextRecognizer {
public:
    Result<QStringList> lines(const QImage& image, OcrLanguages languages) override
    {
        if (!engine) {
            const Result<OcrModule::MakeRecognizer*> make
                = ocrModule().entry<OcrModule::MakeRecognizer>(OcrModule::makeRecognizerName);
            if (!make.ok())
                return make.failed<QStringList>();
            engine.reset(make.value()());
        }
        Result<QStringList> read = engine->lines(image, languages);
        if (!read.ok())
            return read;
        return LookAlikeLetters::mended(read.value());
    }

private:
    std::unique_ptr<TextRecognizer> engine;
};

} // namespace

std::unique_ptr<TextRecognizer> makeTextRecognizer()
{
    return std::make_unique<TextRecognizerOnDemand>();
}
