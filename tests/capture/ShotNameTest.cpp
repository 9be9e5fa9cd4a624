// The name a finished shot is saved under and the bytes it is saved as.
#include "ShotTestKit.h"

#include "app/prefs/PrefKeys.h"
#include "capture/Shot.h"

#include <QBuffer>
#include <QImageReader>
#include <gtest/gtest.h>

namespace {

// Checks the file name a Shot builds from the stored pattern, its scale and the format preference,
// and the PNG or JPEG bytes it encodes. The preferences live in one shared store that the shot
// reads when called, so each test or table row holds a PrefScope that removes its keys at the end.
// Encoded bytes are decoded again and compared by size, density and colour.
const QDateTime kMoment(QDate(2024, 3, 5), QTime(14, 7, 9));

struct NameCase {
    const char* pattern; // nullptr: nothing stored, the registered default applies
    double scale;
    bool twoX;
    int format;
    const char* expected;
};

} // namespace

TEST(ShotName, FillsThePatternAndAddsSuffixAndExtension)
{
    // The rows fix the cleaning rules: "/" becomes "-", ":" becomes ".", an empty pattern counts
    // as unset while one of three blanks is kept, and placeholders match by case, so "{Дата}"
    // stays as typed.
    const NameCase cases[] = {
        {nullptr, 1, false, 0, "Снимок 2024-03-05 в 14.07.09.png"},
        {"", 1, false, 0, "Снимок 2024-03-05 в 14.07.09.png"},
        {"{время}/{дата}", 1, false, 0, "14.07.09-2024-03-05.png"},
        {"a:b", 1, false, 0, "a.b.png"},
        {"   ", 1, false, 0, "   .png"},
        {"{дата}_{дата} {время}", 1, false, 0, "2024-03-05_2024-03-05 14.07.09.png"},
        {"{Дата} {date}", 1, false, 0, "{Дата} {date}.png"},
        {"../up", 1, false, 0, "..-up.png"},
        // "@2x" only for scale 2 or more, and only while "name.2x" is on.
        {nullptr, 2, true, 0, "Снимок 2024-03-05 в 14.07.09@2x.png"},
        {nullptr, 3, true, 0, "Снимок 2024-03-05 в 14.07.09@2x.png"},
        {nullptr, 2, false, 0, "Снимок 2024-03-05 в 14.07.09.png"},
        {nullptr, 1, true, 0, "Снимок 2024-03-05 в 14.07.09.png"},
        {nullptr, 1.5, true, 0, "Снимок 2024-03-05 в 14.07.09.png"},
        // JPEG only for 1; anything else is PNG.
        {"x", 2, true, 1, "x@2x.jpg"},
        {"x", 1, false, 2, "x.png"},
        {"x", 1, false, -1, "x.png"},
    };
    for (const NameCase& c : cases) {
        // A new scope for each row, or the pattern of one row would still be stored for a later
        // row that expects the default.
        PrefScope prefs;
        if (c.pattern)
            prefs.set(PrefKey::nameFormat, c.pattern);
        prefs.set(PrefKey::name2x, c.twoX).set(PrefKey::shotFormat, c.format);
        const Shot shot {QImage(4, 4, QImage::Format_RGB32), c.scale};
        EXPECT_EQ(shot.fileName(kMoment).toStdString(), c.expected)
            << "pattern " << (c.pattern ? c.pattern : "(default)") << " scale " << c.scale;
    }
}

TEST(ShotName, UsesLocalTime)
{
    PrefScope prefs;
    prefs.set(PrefKey::nameFormat, "{дата} {время}");
    // The same instant expressed in UTC. On a machine at UTC+3 it reads 11:07:09, so a name built
    // without converting back to local time would fail.
    const QDateTime utc = kMoment.toUTC();
    EXPECT_EQ(Shot::baseName(utc), "2024-03-05 14.07.09");
}

TEST(ShotEncoding, PngAt72DpiAndJpegByPreference)
{
    QImage image = quarters(40, 20);
    image.setDotsPerMeterX(5669); // 144 dpi must not leak into the file
    image.setDotsPerMeterY(5669);
    const Shot shot {image, 2};

    PrefScope prefs;
    const std::optional<QByteArray> png = shot.pngData();
    ASSERT_TRUE(png);
    QByteArray format;
    const QImage back = decoded(*png, &format);
    EXPECT_EQ(format, "png");
    EXPECT_EQ(back.size(), QSize(40, 20)) << "pixels, not points";
    // 72 dpi in pixels per metre: 72 / 0.0254 is 2834.6, rounded to 2835.
    EXPECT_EQ(back.dotsPerMeterX(), 2835);
    EXPECT_EQ(back.dotsPerMeterY(), 2835);
    // x 30 of 40 and y 15 of 20 lie in the bottom right quarter, which quarters() paints in this
    // green.
    EXPECT_EQ(back.pixelColor(30, 15), QColor(20, 200, 60));
    EXPECT_EQ(shot.fileData(), png) << "\"shot.format\" 0 writes the PNG";

    prefs.set(PrefKey::shotFormat, 1);
    const std::optional<QByteArray> jpeg = shot.fileData();
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(jpeg->startsWith("\xFF\xD8\xFF"));
    EXPECT_EQ(decoded(*jpeg).size(), QSize(40, 20));
    EXPECT_EQ(shot.pngData(), png) << "the PNG stays PNG whatever the format";

    // Without an image there is no value at all, rather than an empty byte array.
    EXPECT_FALSE(Shot {}.pngData());
    EXPECT_FALSE(Shot {}.fileData());
}

TEST(ShotEncoding, JpegLaysTransparentPartsOnWhite)
{
    PrefScope prefs;
    prefs.set(PrefKey::shotFormat, 1);
    // A window shot: an opaque middle in a transparent margin (its shadow).
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 20; y < 40; ++y)
        for (int x = 20; x < 40; ++x)
            image.setPixelColor(x, y, QColor(30, 60, 220));
    const std::optional<QByteArray> jpeg = Shot {image, 1}.fileData();
    ASSERT_TRUE(jpeg);
    const QImage back = decoded(*jpeg);
    // JPEG has no alpha, and a transparent premultiplied pixel is stored as all zeros, so merely
    // dropping the alpha would give black. The limits here and below leave room for lossy
    // compression.
    EXPECT_GT(qGray(back.pixel(2, 2)), 240) << "margin must not turn black";
    EXPECT_LT(qAbs(back.pixelColor(30, 30).blue() - 220), 12);
}
