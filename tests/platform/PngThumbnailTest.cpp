// Small pictures of PNGs of every colour type, read row by row.
#include "platform/PngThumbnail.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace {

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::optional<QImage> thumbnailOf(QByteArray bytes, int side)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return PngThumbnail::read(&buffer, side);
}

// Left half `left`, right half `right`.
QImage halves(QSize size, QImage::Format format, QColor left, QColor right)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, x < size.width() / 2 ? left : right);
    return image.convertToFormat(format);
}

} // namespace

TEST(PngThumbnail, ScalesEveryColourTypeDownAndKeepsSmallOnes)
{
    struct Case {
        const char* name;
        QSize size;
        QImage::Format format;
        QColor left, right;
        int side;
        QSize expected;
    } cases[] = {
        {"colour, wide", {1000, 400}, QImage::Format_RGB32, Qt::red, Qt::blue, 100, {100, 40}},
        {"colour with alpha, tall", {300, 900}, QImage::Format_ARGB32, QColor(0, 255, 0, 128), Qt::white, 90, {30, 90}},
        {"grey", {640, 640}, QImage::Format_Grayscale8, Qt::black, Qt::white, 64, {64, 64}},
        {"palette", {500, 100}, QImage::Format_Indexed8, Qt::yellow, Qt::cyan, 50, {50, 10}},
        {"16 bits a channel", {400, 200}, QImage::Format_RGBA64, Qt::magenta, Qt::darkGreen, 40, {40, 20}},
        {"smaller than the side: as it is", {30, 20}, QImage::Format_RGB32, Qt::red, Qt::blue, 440, {30, 20}},
        {"one pixel wide", {1, 900}, QImage::Format_RGB32, Qt::red, Qt::red, 90, {1, 90}},
    };
    for (const Case& c : cases) {
        const std::optional<QImage> small = thumbnailOf(pngOf(halves(c.size, c.format, c.left, c.right)), c.side);
        ASSERT_TRUE(small) << c.name;
        EXPECT_EQ(small->size(), c.expected) << c.name;
        const QImage plain = small->convertToFormat(QImage::Format_ARGB32);
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
                && std::abs(a.blue() - b.blue()) <= 2 && std::abs(a.alpha() - b.alpha()) <= 2;
        };
        EXPECT_TRUE(near(plain.pixelColor(0, plain.height() / 2), c.left))
            << c.name << " " << plain.pixelColor(0, plain.height() / 2).name(QColor::HexArgb).toStdString();
        EXPECT_TRUE(near(plain.pixelColor(plain.width() - 1, plain.height() / 2), c.right))
            << c.name << " " << plain.pixelColor(plain.width() - 1, 0).name(QColor::HexArgb).toStdString();
    }
}

TEST(PngThumbnail, RefusesWhatIsNoWholePng)
{
    const QByteArray png = pngOf(halves({200, 200}, QImage::Format_RGB32, Qt::red, Qt::blue));
    EXPECT_FALSE(thumbnailOf(png.left(png.size() / 2), 50)) << "cut short";
    QByteArray spoiled = png;
    spoiled[spoiled.size() / 2] = char(spoiled[spoiled.size() / 2] ^ 0x5a);
    EXPECT_FALSE(thumbnailOf(spoiled, 50)) << "a damaged row";
    EXPECT_FALSE(thumbnailOf("GIF89a not a png", 50));
    EXPECT_FALSE(thumbnailOf(png, 0));
}
