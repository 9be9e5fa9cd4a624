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
