#include "library/ClipCapture.h"
#include "library/ClipText.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image));
    return bytes;
}

QImage sample()
{
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.setPixel(3, 2, qRgb(255, 0, 0));
    return image;
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid PNG of exactly `size` bytes: a small picture padded with private chunks (each
// under libpng's limit for a chunk it does not know).
QByteArray pngOfSize(qsizetype size)
{
    const QByteArray png = encoded(sample(), "png");
    const qsizetype iend = png.size() - 12;
    QByteArray padded = png.left(iend);
    qsizetype left = size - png.size();
    while (left > 0) {
        const qsizetype data = std::min<qsizetype>(left - 12, 4000000);
        QByteArray chunk(8, '\0');
        qToBigEndian<quint32>(quint32(data), chunk.data());
        std::memcpy(chunk.data() + 4, "quBx", 4);
        chunk += QByteArray(data, 'p');
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(crc32(chunk.mid(4)), crc.data());
        padded += chunk + crc;
        left -= data + 12;
    }
    return padded + png.mid(iend);
}

ClipboardContents offered(const QList<std::pair<QString, QByteArray>>& data)
{
    ClipboardContents contents;
    contents.answered = true;
    for (const auto& [type, bytes] : data) {
        contents.targets << type;
        contents.data.insert(type, bytes);
    }
    return contents;
}

QStringList extensionsOf(const ClipCapture::Captured& captured)
{
    QStringList list;
    for (const ClipCapture::Extra& extra : captured.extras)
        list << extra.extension;
    return list;
}

TEST(ClipCapture, FirstBranchThatAppliesDecides)
{
    const QByteArray png = encoded(sample(), "png");
    struct Case {
        const char* name;
        ClipboardContents contents;
        std::optional<ClipItem::Kind> kind;
    } cases[] = {
        {"file manager copy: files and their names as text",
            offered({{u"text/uri-list"_s, "file:///home/u/a.txt\r\n"}, {u"UTF8_STRING"_s, "a.txt"}}),
            ClipItem::Kind::file},
        {"GNOME file list", offered({{u"x-special/gnome-copied-files"_s, "cut\nfile:///home/u/a.txt"}}),
            ClipItem::Kind::file},
        {"web addresses in a uri list are no files",
            offered({{u"text/uri-list"_s, "https://a.b/c"}, {u"UTF8_STRING"_s, "https://a.b/c"}}),
            ClipItem::Kind::link},
        {"blank text beside an image", offered({{u"UTF8_STRING"_s, " \n "}, {u"image/png"_s, png}}),
            ClipItem::Kind::image},
        {"blank text alone", offered({{u"UTF8_STRING"_s, " \n "}}), std::nullopt},
        {"text beside an image", offered({{u"UTF8_STRING"_s, "caption"}, {u"image/png"_s, png}}), ClipItem::Kind::text},
        {"only a colour", offered({{u"application/x-color"_s, "\x01\x02"}}), std::nullopt},
        {"image that does not decode", offered({{u"image/png"_s, "not a png"}}), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto captured = ClipCapture::fromContents(c.contents);
        ASSERT_EQ(captured.has_value(), c.kind.has_value()) << c.name;
        if (captured)
            EXPECT_EQ(captured->item.kind, *c.kind) << c.name;
    }
    const auto files = ClipCapture::fromContents(cases[0].contents);
    EXPECT_EQ(files->item.files, QStringList {u"/home/u/a.txt"_s});
    EXPECT_EQ(files->item.text, u"a.txt"_s);
    EXPECT_EQ(files->item.sig, u"f:/home/u/a.txt"_s);
    EXPECT_TRUE(files->extras.isEmpty());
}

TEST(ClipCapture, RichTextAndHtmlUpToTheirLimits)
{
    struct Case {
        qsizetype rtfBytes;
        qsizetype htmlBytes;
        QStringList extensions;
    } cases[] = {
        {2000000, 2000000, {u"rtf"_s, u"html"_s}},
        {2000001, 2000000, {u"html"_s}},
        {10, 2000001, {u"rtf"_s}},
    };
    for (const Case& c : cases) {
        const auto captured = ClipCapture::fromContents(offered({{u"UTF8_STRING"_s, "text"},
            {u"text/rtf"_s, QByteArray(c.rtfBytes, 'r')}, {u"text/html"_s, QByteArray(c.htmlBytes, 'h')}}));
        ASSERT_TRUE(captured);
        EXPECT_EQ(extensionsOf(*captured), c.extensions) << c.rtfBytes << " " << c.htmlBytes;
        EXPECT_EQ(captured->item.hasRtf, c.extensions.contains(u"rtf"_s));
        EXPECT_EQ(captured->item.hasHtml, c.extensions.contains(u"html"_s));
    }
    // A link keeps neither.
    const auto link = ClipCapture::fromContents(
        offered({{u"UTF8_STRING"_s, "https://a.b"}, {u"text/rtf"_s, "{\\rtf1}"}, {u"text/html"_s, "<a>"}}));
    EXPECT_TRUE(link->extras.isEmpty());
    // HTML in UTF-16 is kept as UTF-8.
    const QString html = u"<b>жирный</b>"_s;
    QByteArray utf16("\xff\xfe");
    utf16.append(reinterpret_cast<const char*>(html.utf16()), html.size() * 2);
    const auto converted = ClipCapture::fromContents(offered({{u"UTF8_STRING"_s, "x"}, {u"text/html"_s, utf16}}));
    EXPECT_EQ(converted->extras.first().bytes, html.toUtf8());
}

TEST(ClipCapture, PngUpToSixtyMillionBytesIsKeptAsItCame)
{
    for (const qsizetype size : {qsizetype(60000000), qsizetype(60000001)}) {
        const QByteArray png = pngOfSize(size);
        ASSERT_EQ(png.size(), size);
        const auto captured = ClipCapture::fromContents(offered({{u"image/png"_s, png}}));
        ASSERT_EQ(captured.has_value(), size == 60000000) << size;
        if (!captured)
            continue;
        EXPECT_EQ(captured->item.width, 7);
        EXPECT_EQ(captured->item.height, 5);
        ASSERT_EQ(captured->extras.size(), 1);
        EXPECT_TRUE(captured->extras.first().bytes == png);
        EXPECT_EQ(captured->item.sig, u"i:"_s + ClipText::hash(png));
    }
}

TEST(ClipCapture, TiffOnlyBecomesPngSignedOverTheTiff)
{
    const QByteArray tiff = encoded(sample(), "tiff");
    const auto captured = ClipCapture::fromContents(offered({{u"image/tiff"_s, tiff}}));
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->item.sig, u"i:"_s + ClipText::hash(tiff));
    ASSERT_EQ(extensionsOf(*captured), QStringList {u"png"_s});
    const QByteArray png = captured->extras.first().bytes;
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(png).pixel(3, 2), qRgb(255, 0, 0));
}

// What is read from the owner, step by step, for a clipboard offering `targets`.
QStringList readOrder(
    const QStringList& targets, const ClipCapture::Rules& rules, const QHash<QString, QByteArray>& answers = {})
{
    ClipboardContents contents;
    contents.answered = true;
    contents.targets = targets;
    QStringList order;
    while (const auto wanted = ClipCapture::nextToRead(contents, rules)) {
        if (contents.asked.contains(wanted->type))
            break;
        order << wanted->type;
        contents.asked.insert(wanted->type);
        if (answers.contains(wanted->type))
            contents.data.insert(wanted->type, answers.value(wanted->type));
    }
    return order;
}

TEST(ClipCapture, MarkedContentIsNeverRead)
{
    const ClipCapture::Rules both {true, true};
    const ClipCapture::Rules none {false, false};
    const QStringList text {u"TARGETS"_s, u"UTF8_STRING"_s};
    struct Case {
        const char* marker;
        ClipCapture::Rules rules;
        bool read;
    } cases[] = {
        {"org.nspasteboard.ConcealedType", both, false},
        {"x-kde-passwordManagerHint", both, false},
        {"com.agilebits.onepassword", both, false},
        {"x-kde-passwordManagerHint", {false, true}, true},
        {"org.nspasteboard.TransientType", both, false},
        {"de.petermaurer.TransientPasteboardType", both, false},
        {"Pasteboard generator type", both, false},
        {"org.nspasteboard.TransientType", {true, false}, true},
        {"org.nspasteboard.ConcealedType", none, true},
        {"x-some-other-marker", both, true},
    };
    for (const Case& c : cases) {
        const QStringList order
            = readOrder(text + QStringList {QLatin1String(c.marker)}, c.rules, {{u"UTF8_STRING"_s, "secret"}});
        EXPECT_EQ(order.isEmpty(), !c.read) << c.marker;
    }
}

TEST(ClipCapture, ReadsOnlyWhatTheRecordNeeds)
{
    const ClipCapture::Rules rules;
    const QStringList all {u"text/uri-list"_s, u"UTF8_STRING"_s, u"text/plain"_s, u"text/rtf"_s, u"text/html"_s,
        u"image/png"_s, u"image/tiff"_s};
    struct Case {
        const char* name;
        QHash<QString, QByteArray> answers;
        QStringList order;
    } cases[] = {
        {"files stop the read", {{u"text/uri-list"_s, "file:///a"}}, {u"text/uri-list"_s}},
        {"text reads rich text and HTML, no picture",
            {{u"text/uri-list"_s, "https://a.b"}, {u"UTF8_STRING"_s, "hello"}},
            {u"text/uri-list"_s, u"UTF8_STRING"_s, u"text/rtf"_s, u"text/html"_s}},
        {"a link reads nothing more", {{u"UTF8_STRING"_s, "https://a.b"}}, {u"text/uri-list"_s, u"UTF8_STRING"_s}},
        {"a refused text type falls back to the next", {{u"text/plain"_s, "hello"}},
            {u"text/uri-list"_s, u"UTF8_STRING"_s, u"text/plain"_s, u"text/rtf"_s, u"text/html"_s}},
        {"blank text reads the PNG, not the TIFF", {{u"UTF8_STRING"_s, " "}},
            {u"text/uri-list"_s, u"UTF8_STRING"_s, u"image/png"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readOrder(all, rules, c.answers), c.order) << c.name;
    EXPECT_EQ(readOrder({u"image/tiff"_s}, rules), QStringList {u"image/tiff"_s});
}

} // namespace
