// The recognition engine on real pictures: rendered Russian and English lines read back by
// Tesseract, QR and EAN-13 codes drawn by ZXing read back, the joining of lines, the
// languages by "ocr.lang", the worker thread, and photos turned upright.
#include "shots/TextGrab.h"

#include "TextFixtures.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "support/EventWait.h"

#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QStringList kMixed {
    u"Привет, мир 2026"_s, u"Съешь же ещё этих мягких булок"_s, u"The quick brown fox jumps over the lazy dog"_s};

// Runs `task` to its end on this thread's event loop.
TextGrab::Outcome await(QCoro::Task<TextGrab::Outcome> task)
{
    std::optional<TextGrab::Outcome> outcome;
    QCoro::connect(std::move(task), qApp, [&](TextGrab::Outcome done) { outcome = std::move(done); });
    waitForEvents([&] { return outcome.has_value(); }, 60000);
    return outcome ? *outcome : TextGrab::Outcome(Failure {u"timed out"_s});
}

QStringList normalised(const QString& text, QChar separator)
{
    QStringList lines;
    for (const QString& line : text.split(separator))
        lines << line.simplified();
    return lines;
}

} // namespace

TEST(TextGrab, ReadsRenderedRussianAndEnglishLinesExactly)
{
    for (const int pixelSize : {13, 20}) {
        SCOPED_TRACE(pixelSize);
        const TextGrab::Outcome read
            = TextGrab::readNow(TextFixtures::lines(kMixed, pixelSize), OcrLanguages::RussianEnglish, true);
        ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
        EXPECT_EQ(normalised(read.value().text, u'\n'), kMixed);
        EXPECT_FALSE(read.value().text.endsWith(u'\n'));
        EXPECT_TRUE(read.value().codes.isEmpty());
    }
}

// Without line breaks the lines are joined by single spaces; light text on a dark screen
// reads the same.
TEST(TextGrab, JoinsLinesBySpacesWithoutBreaks)
{
    const QImage dark = TextFixtures::lines(kMixed, 18, QColor(235, 235, 235), QColor(30, 30, 36));
    const TextGrab::Outcome read = TextGrab::readNow(dark, OcrLanguages::RussianEnglish, false);
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    EXPECT_EQ(read.value().text.simplified(), kMixed.join(u' '));
    EXPECT_FALSE(read.value().text.contains(u'\n'));
}

TEST(TextGrab, LanguagesByStoredValue)
{
    const std::pair<long long, OcrLanguages> table[] = {
        {-1, OcrLanguages::RussianEnglish},
        {0, OcrLanguages::RussianEnglish},
        {1, OcrLanguages::Russian},
        {2, OcrLanguages::English},
        {3, OcrLanguages::Automatic},
        {4, OcrLanguages::English},
        {7, OcrLanguages::English},
    };
    for (const auto& [stored, languages] : table)
        EXPECT_EQ(TextGrab::languagesFor(stored), languages) << stored;
}

// One language at a time reads its own script; automatic detection picks the script's
// languages itself, also from a single line too short to tell (then Russian and English).
TEST(TextGrab, ReadsWithEachLanguageSetting)
{
    const QStringList russian {u"Распознавание текста с экрана"_s, u"Съешь же ещё этих мягких булок"_s};
    const QStringList english {u"Recognising text on the screen"_s, u"The quick brown fox jumps over the lazy dog"_s};
    struct Case {
        QStringList lines;
        OcrLanguages languages;
    };
    const Case cases[] = {
        {russian, OcrLanguages::Russian},
        {english, OcrLanguages::English},
        {russian, OcrLanguages::Automatic},
        {english, OcrLanguages::Automatic},
        {QStringList {u"OK"_s}, OcrLanguages::Automatic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.first().toStdString() + " / " + std::to_string(int(c.languages)));
        const TextGrab::Outcome read = TextGrab::readNow(TextFixtures::lines(c.lines, 20), c.languages, true);
        ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
        EXPECT_EQ(normalised(read.value().text, u'\n'), c.lines);
    }
}

// Codes drawn by ZXing come back as their payloads: a QR code (Cyrillic text and a link), an
// EAN-13; the same QR code twice is listed once; a code beside text gives both.
TEST(TextGrab, ReadsBarcodesOnceEach)
{
    const QString link = u"https://quobix.ru/ссылка?x=1"_s;
    const QImage qr = TextFixtures::code(TextFixtures::Code::Qr, link, 200, 200);
    const QImage ean = TextFixtures::code(TextFixtures::Code::Ean13, u"4006381333931"_s, 300, 120);
    QImage page(900, 400, QImage::Format_RGB32);
    page.fill(Qt::white);

    const TextGrab::Outcome single = TextGrab::readNow(qr, OcrLanguages::English, true);
    ASSERT_TRUE(single.ok());
    EXPECT_EQ(single.value().codes, QStringList {link});

    const TextGrab::Outcome product = TextGrab::readNow(ean, OcrLanguages::English, true);
    ASSERT_TRUE(product.ok());
    EXPECT_EQ(product.value().codes, QStringList {u"4006381333931"_s});

    const QImage twice = TextFixtures::placed(TextFixtures::placed(page, qr, {40, 100}), qr, {600, 100});
    const TextGrab::Outcome repeated = TextGrab::readNow(twice, OcrLanguages::English, true);
    ASSERT_TRUE(repeated.ok());
    EXPECT_EQ(repeated.value().codes, QStringList {link});

    const QImage words = TextFixtures::lines({u"Scan the code below"_s}, 24);
    const QImage both = TextFixtures::placed(TextFixtures::placed(page, words, {0, 0}), qr, {300, 150});
    const TextGrab::Outcome mixed = TextGrab::readNow(both, OcrLanguages::English, true);
    ASSERT_TRUE(mixed.ok());
    EXPECT_EQ(mixed.value().codes, QStringList {link});
    EXPECT_TRUE(mixed.value().text.contains(u"Scan the code below"_s)) << mixed.value().text.toStdString();
}

// Nothing to read is an empty result; no picture at all is the engine's error.
TEST(TextGrab, BlankPictureIsEmptyAndNullPictureFails)
{
    QImage blank(640, 200, QImage::Format_RGB32);
    blank.fill(QColor(240, 240, 240));
    const TextGrab::Outcome empty = TextGrab::readNow(blank, OcrLanguages::RussianEnglish, true);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value(), TextGrab::Result {});

    const TextGrab::Outcome none = TextGrab::readNow(QImage(), OcrLanguages::RussianEnglish, true);
    ASSERT_FALSE(none.ok());
    EXPECT_FALSE(none.error().message.isEmpty());
}

// The asynchronous read works on another thread while the caller's loop keeps turning, reads
// "ocr.breaks" when the caller does not decide, and reuses one worker for every call.
TEST(TextGrab, ReadsOffTheCallingThreadWithStoredPreferences)
{
    PrefStore& prefs = PrefStore::shared();
    prefs.set(PrefKey::ocrLang, 0);
    const QImage image = TextFixtures::lines(kMixed, 18);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    prefs.set(PrefKey::ocrBreaks, false);
    const TextGrab::Outcome joined = await(TextGrab::read(image, std::nullopt));
    ASSERT_TRUE(joined.ok());
    EXPECT_EQ(joined.value().text.simplified(), kMixed.join(u' '));
    EXPECT_FALSE(joined.value().text.contains(u'\n'));
    EXPECT_GT(ticks, 5) << "the calling thread kept running";

    const TextGrab::Outcome kept = await(TextGrab::read(image, true));
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(normalised(kept.value().text, u'\n'), kMixed);

    prefs.set(PrefKey::ocrBreaks, true);
    const TextGrab::Outcome stored = await(TextGrab::read(image, std::nullopt));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(normalised(stored.value().text, u'\n'), kMixed);
    prefs.remove(PrefKey::ocrBreaks);
    prefs.remove(PrefKey::ocrLang);
}

// Photos: the orientation tag is applied, a huge picture is decoded at 6000 pixels on its
// longer side, and a file that is no image gives nothing.
TEST(TextGrab, UprightPhotos)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage wide(60, 20, QImage::Format_RGB32);
    wide.fill(Qt::white);
    wide.setPixelColor(0, 0, Qt::black);
    const QString turned = dir.filePath(u"turned.jpg"_s);
    QImageWriter writer(turned);
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(wide));
    const std::optional<QImage> upright = TextGrab::upright(QUrl::fromLocalFile(turned));
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->size(), QSize(20, 60));

    QImage huge(9000, 300, QImage::Format_RGB32);
    huge.fill(Qt::white);
    const QString hugeFile = dir.filePath(u"huge.png"_s);
    ASSERT_TRUE(huge.save(hugeFile));
    const std::optional<QImage> scaled = TextGrab::upright(QUrl::fromLocalFile(hugeFile));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size(), QSize(6000, 200));

    QImage small(30, 40, QImage::Format_RGB32);
    small.fill(Qt::white);
    const QString smallFile = dir.filePath(u"small.png"_s);
    ASSERT_TRUE(small.save(smallFile));
    EXPECT_EQ(TextGrab::upright(QUrl::fromLocalFile(smallFile))->size(), QSize(30, 40));

    const QString text = dir.filePath(u"notes.png"_s);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    EXPECT_FALSE(TextGrab::upright(QUrl::fromLocalFile(text)));
    EXPECT_FALSE(TextGrab::upright(QUrl::fromLocalFile(dir.filePath(u"missing.png"_s))));
}
