// The Tesseract recogniser behind the platform seam: it recognises on the calling thread alone,
// whichever thread that is; and, on language data folders made for the test, missing data is a
// Russian error naming the packages, and automatic detection without its data still reads,
// with Russian and English.
#include "platform/TextRecognizer.h"
#include "TextPicture.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr char kInstalled[] = "/usr/share/tesseract-ocr/5/tessdata";

// Points the engine at `folder` for as long as the guard lives.
auto dataFrom(const QString& folder)
{
    const QByteArray before = qgetenv("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", folder.toLocal8Bit());
    return qScopeGuard([before] {
        if (before.isEmpty())
            qunsetenv("TESSDATA_PREFIX");
        else
            qputenv("TESSDATA_PREFIX", before);
    });
}

// The threads of this process now.
qsizetype threadCount()
{
    return QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

// The engine's parallel loops would start a team of helper threads that then stay; one
// recognition on this thread and one on another must leave no thread behind.
TEST(TextRecognizerTesseract, RecognisesOnTheCallingThreadAlone)
{
    const QImage image = textPicture(u"The quick brown fox jumps over the lazy dog"_s, {700, 90});
    const std::unique_ptr<TextRecognizer> here = makeTextRecognizer();
    ASSERT_TRUE(here->lines(image, OcrLanguages::English).ok());
    const qsizetype before = threadCount();
    ASSERT_TRUE(here->lines(image, OcrLanguages::English).ok());
    bool readThere = false;
    std::thread([&] {
        const std::unique_ptr<TextRecognizer> there = makeTextRecognizer();
        const Result<QStringList> lines = there->lines(image, OcrLanguages::English);
        readThere = lines.ok() && lines.value().size() == 1;
    }).join();
    EXPECT_TRUE(readThere);
    EXPECT_EQ(threadCount(), before);
}

// A big page is read line by line on several threads: every line comes back, in reading order,
// and a second page reads the same way.
TEST(TextRecognizerTesseract, ABigPageReadsEveryLineInOrder)
{
    const QStringList words {u"apple"_s, u"river"_s, u"window"_s, u"garden"_s, u"silver"_s, u"market"_s, u"bridge"_s,
        u"planet"_s, u"forest"_s, u"candle"_s, u"winter"_s, u"orange"_s};
    QImage page(1400, 900, QImage::Format_RGB32);
    page.fill(Qt::white);
    QStringList expected;
    {
        QPainter painter(&page);
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(20);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int row = 0; row < 12; ++row) {
            const QString line = u"Line %1 of the page says %2"_s.arg(row + 10).arg(words.at(row));
            painter.drawText(QPoint(60, 60 + row * 64), line);
            expected.append(line);
        }
    }
    const std::unique_ptr<TextRecognizer> recognizer = makeTextRecognizer();
    for (int round = 0; round < 2; ++round) {
        const Result<QStringList> lines = recognizer->lines(page, OcrLanguages::English);
        ASSERT_TRUE(lines.ok()) << lines.error().message.toStdString();
        QStringList read = lines.value();
        for (QString& line : read)
            line = line.simplified();
        EXPECT_EQ(read, expected) << "round " << round;
    }
}

TEST(TextRecognizerTesseract, MissingLanguageDataIsARussianError)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const auto restore = dataFrom(empty.path());
    const std::unique_ptr<TextRecognizer> recognizer = makeTextRecognizer();
    const Result<QStringList> lines
        = recognizer->lines(textPicture(u"Привет"_s, {700, 90}), OcrLanguages::RussianEnglish);
    ASSERT_FALSE(lines.ok());
    EXPECT_TRUE(lines.error().message.contains(u"tesseract-ocr-rus"_s)) << lines.error().message.toStdString();
}

TEST(TextRecognizerTesseract, AutomaticWithoutDetectionDataReadsRussianAndEnglish)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* language : {"rus", "eng"}) {
        const QString name = QString::fromLatin1(language) + u".traineddata"_s;
        ASSERT_TRUE(QFile::link(QString::fromLatin1(kInstalled) + u'/' + name, folder.filePath(name)));
    }
    const auto restore = dataFrom(folder.path());
    const std::unique_ptr<TextRecognizer> recognizer = makeTextRecognizer();
    const Result<QStringList> lines
        = recognizer->lines(textPicture(u"Привет, мир 2026 and hello"_s, {700, 90}), OcrLanguages::Automatic);
    ASSERT_TRUE(lines.ok()) << lines.error().message.toStdString();
    ASSERT_EQ(lines.value().size(), 1);
    EXPECT_EQ(lines.value().first().simplified(), u"Привет, мир 2026 and hello"_s);
}

// Reading Russian and English together, the engine gives Cyrillic look-alikes in English words
// ("a cat" with a Cyrillic «а») and Latin ones in Russian («кот» as "KOT"); every word must come
// back in its own alphabet, at the sizes text is shown on screens.
TEST(TextRecognizerTesseract, EachWordComesBackInItsOwnAlphabet)
{
    enum class Kind { english, russian, mixed };
    struct Line {
        const char* name;
        Kind kind;
        QString text;
    };
    const Line lines[] = {
        {"English", Kind::english, u"This is a test: I have a cat and a dog, not a bird."_s},
        {"Russian", Kind::russian, u"У меня есть кот и собака, а не птица."_s},
        {"Russian look-alikes", Kind::russian, u"Вот кот, а вот сор и тут нас трое."_s},
        {"mixed", Kind::mixed, u"Откройте файл notes.txt и нажмите кнопку Save"_s},
        {"codes", Kind::mixed, u"Процессор x86 и код A1B2 на сайте"_s},
    };
    // The alphabets of the letters of `text`: "L" Latin, "C" Cyrillic.
    const auto alphabets = [](const QString& text) {
        QString marks;
        for (const QChar c : text) {
            if (c.script() == QChar::Script_Latin)
                marks += u'L';
            else if (c.script() == QChar::Script_Cyrillic)
                marks += u'C';
        }
        return marks;
    };
    const std::unique_ptr<TextRecognizer> recognizer = makeTextRecognizer();
    for (const int points : {14, 18, 24}) {
        for (const Line& line : lines) {
            SCOPED_TRACE(std::string(line.name) + " at " + std::to_string(points) + " pt");
            QFont font(u"DejaVu Sans"_s);
            font.setPointSize(points);
            QImage image(QFontMetrics(font).horizontalAdvance(line.text) + 60, points * 4, QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(image.rect(), Qt::AlignCenter, line.text);
            }
            const Result<QStringList> read = recognizer->lines(image, OcrLanguages::RussianEnglish);
            ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
            ASSERT_EQ(read.value().size(), 1);
            const QString got = read.value().first().simplified();
            switch (line.kind) {
            case Kind::english:
                EXPECT_FALSE(alphabets(got).contains(u'C')) << got.toStdString();
                break;
            case Kind::russian:
                EXPECT_FALSE(alphabets(got).contains(u'L')) << got.toStdString();
                break;
            case Kind::mixed: {
                // Word by word, each in the alphabet it was written in; a letter misread within
                // its own alphabet does not count here.
                const QStringList gotWords = got.split(u' ');
                const QStringList wantWords = line.text.split(u' ');
                ASSERT_EQ(gotWords.size(), wantWords.size()) << got.toStdString();
                for (qsizetype i = 0; i < wantWords.size(); ++i) {
                    const QString have = alphabets(gotWords.at(i));
                    EXPECT_EQ(have, QString(have.size(), alphabets(wantWords.at(i)).at(0)))
                        << "word " << i << " of: " << got.toStdString();
                }
                break;
            }
            }
        }
    }
}
