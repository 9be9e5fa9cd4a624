#include "library/ClipCapture.h"

#include "library/ClipPicture.h"
#include "library/ClipText.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QStringDecoder>
#include <QUrl>

#include <limits>

namespace {

const QString uriList = QStringLiteral("text/uri-list");
const QString gnomeFiles = QStringLiteral("x-special/gnome-copied-files");
const QString png = QStringLiteral("image/png");
const QString tiff = QStringLiteral("image/tiff");
const QString html = QStringLiteral("text/html");
const QStringList textTypes {
    QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")};
const QStringList rtfTypes {
    QStringLiteral("text/rtf"), QStringLiteral("application/rtf"), QStringLiteral("text/richtext")};

constexpr qint64 maxTextBytes = 256LL * 1024 * 1024;
constexpr qint64 maxListBytes = 16LL * 1024 * 1024;
// HTML may come as UTF-16, twice its UTF-8 size and more; its limit applies to the UTF-8 form.
constexpr qint64 maxHtmlRead = 4 * ClipCapture::maxHtmlBytes + 2;

std::optional<QString> firstOffered(const QStringList& types, const QStringList& targets)
{
    for (const QString& type : types)
        if (targets.contains(type))
            return type;
    return std::nullopt;
}

std::optional<QByteArray> firstRead(const QStringList& types, const ClipboardContents& contents)
{
    for (const QString& type : types)
        if (contents.data.contains(type))
            return contents.data.value(type);
    return std::nullopt;
}

QStringList filesOf(const ClipboardContents& contents)
{
    QStringList paths = ClipCapture::filePaths(contents.data.value(uriList), false);
    if (paths.isEmpty())
        paths = ClipCapture::filePaths(contents.data.value(gnomeFiles), true);
    return paths;
}

std::optional<QString> stringOf(const ClipboardContents& contents)
{
    const std::optional<QByteArray> bytes = firstRead(textTypes, contents);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

QString htmlString(const QByteArray& bytes)
{
    // Some browsers hand HTML over as UTF-16 with a byte-order mark.
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")) {
        QStringDecoder decoder(QStringDecoder::Utf16);
        return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

std::optional<ClipCapture::Captured> fileRecord(const QStringList& paths)
{
    ClipCapture::Captured captured;
    ClipItem& item = captured.item;
    item.kind = ClipItem::Kind::file;
    item.files = paths;
    QStringList names;
    for (const QString& path : paths)
        names << path.section(QLatin1Char('/'), -1);
    item.text = names.join(QLatin1Char('\n'));
    item.sig = QLatin1String("f:") + paths.join(QLatin1Char('\n'));
    return captured;
}

ClipCapture::Captured stringRecord(const QString& s, const ClipboardContents& contents)
{
    ClipCapture::Captured captured;
    ClipItem& item = captured.item;
    const QByteArray utf8 = s.toUtf8();
    const QString link = ClipText::linkOf(s);
    if (!link.isEmpty()) {
        item.kind = ClipItem::Kind::link;
        item.text = link;
    } else {
        item.kind = ClipItem::Kind::text;
        item.text = ClipText::firstGraphemes(s, ClipText::maxCharacters);
    }
    item.sig = QLatin1String("t:") + ClipText::hash(utf8);
    if (item.kind == ClipItem::Kind::text)
        captured.characters = ClipText::graphemeCount(s, std::numeric_limits<qsizetype>::max() - 1);
    item.isLong = captured.characters ? *captured.characters > ClipText::maxCharacters
                                      : ClipText::graphemeCount(s, ClipText::maxCharacters) > ClipText::maxCharacters;
    if (item.isLong)
        captured.extras.append({QStringLiteral("txt"), utf8});
    if (item.kind == ClipItem::Kind::link)
        return captured;
    if (const std::optional<QByteArray> rtf = firstRead(rtfTypes, contents);
        rtf && rtf->size() <= ClipCapture::maxRtfBytes) {
        captured.extras.append({QStringLiteral("rtf"), *rtf});
        item.hasRtf = true;
    }
    if (contents.data.contains(html)) {
        const QByteArray bytes = htmlString(contents.data.value(html)).toUtf8();
        if (bytes.size() <= ClipCapture::maxHtmlBytes) {
            captured.extras.append({QStringLiteral("html"), bytes});
            item.hasHtml = true;
        }
    }
    return captured;
}

std::optional<ClipCapture::Captured> imageRecord(const ClipboardContents& contents)
{
    const bool isPng = contents.data.contains(png);
    if (!isPng && contents.oversized.contains(png))
        return std::nullopt;
    if (!isPng && !contents.data.contains(tiff))
        return std::nullopt;
    const QByteArray d = contents.data.value(isPng ? png : tiff);
    if (d.size() > ClipCapture::maxImageBytes)
        return std::nullopt;

    QBuffer source;
    source.setData(d);
    source.open(QIODevice::ReadOnly);
    QSize size;
    QByteArray p = d;
    if (isPng) {
        // Its size from its header; that it decodes at all from a pass through its rows, never
        // holding the whole picture (past the image reader's memory limit it would fail).
        size = QImageReader(&source).size();
        if (!size.isValid() || !source.seek(0) || ClipPicture::thumbnail(&source, 1).isNull())
            return std::nullopt;
    } else {
        const QImage image = QImageReader(&source).read();
        if (image.isNull())
            return std::nullopt;
        size = image.size();
        QByteArray encoded;
        QBuffer target(&encoded);
        target.open(QIODevice::WriteOnly);
        if (QImageWriter(&target, "png").write(image))
            p = encoded;
    }
    ClipCapture::Captured captured;
    ClipItem& item = captured.item;
    item.kind = ClipItem::Kind::image;
    item.width = size.width();
    item.height = size.height();
    item.sig = QLatin1String("i:") + ClipText::hash(d);
    captured.extras.append({QStringLiteral("png"), p});
    return captured;
}

} // namespace

const QSet<QString>& ClipCapture::concealedTypes()
{
    static const QSet<QString> types {QStringLiteral("org.nspasteboard.ConcealedType"),
        QStringLiteral("com.agilebits.onepassword"), QStringLiteral("com.agilebits.onepassword.ConcealedType"),
        QStringLiteral("x-kde-passwordManagerHint")};
    return types;
}

const QSet<QString>& ClipCapture::transientTypes()
{
    static const QSet<QString> types {QStringLiteral("org.nspasteboard.TransientType"),
        QStringLiteral("org.nspasteboard.AutoGeneratedType"), QStringLiteral("de.petermaurer.TransientPasteboardType"),
        QStringLiteral("com.typeit4me.clipping"), QStringLiteral("Pasteboard generator type")};
    return types;
}

const QStringList& ClipCapture::defaultIgnoredApps()
{
    static const QStringList apps {QStringLiteral("com.apple.keychainaccess"), QStringLiteral("com.apple.Passwords"),
        QStringLiteral("com.1password.1password"), QStringLiteral("com.agilebits.onepassword7"),
        QStringLiteral("com.bitwarden.desktop"), QStringLiteral("com.lastpass.LastPass"),
        QStringLiteral("org.keepassxc.keepassxc"), QStringLiteral("com.dashlane.dashlanephonefinal"),
        QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("bitwarden"), QStringLiteral("1password"),
        QStringLiteral("org.gnome.seahorse.Application")};
    return apps;
}

bool ClipCapture::isMarked(const QStringList& targets, const Rules& rules)
{
    for (const QString& type : targets) {
        if (rules.ignoreConcealed && concealedTypes().contains(type))
            return true;
        if (rules.ignoreTransient && transientTypes().contains(type))
            return true;
    }
    return false;
}

std::optional<ClipboardReader::Wanted> ClipCapture::nextToRead(const ClipboardContents& soFar, const Rules& rules)
{
    const QStringList& targets = soFar.targets;
    if (!soFar.answered || isMarked(targets, rules))
        return std::nullopt;
    const auto unasked = [&](const QString& type) { return targets.contains(type) && !soFar.asked.contains(type); };
    if (unasked(uriList))
        return ClipboardReader::Wanted {uriList, maxListBytes};
    if (!filesOf(soFar).isEmpty())
        return std::nullopt;
    if (unasked(gnomeFiles))
        return ClipboardReader::Wanted {gnomeFiles, maxListBytes};

    std::optional<QString> s = stringOf(soFar);
    if (!s) {
        for (const QString& type : textTypes)
            if (unasked(type))
                return ClipboardReader::Wanted {type, maxTextBytes};
    }
    if (s && !s->trimmed().isEmpty()) {
        if (!ClipText::linkOf(*s).isEmpty())
            return std::nullopt;
        if (const std::optional<QString> rtf = firstOffered(rtfTypes, targets); rtf && unasked(*rtf))
            return ClipboardReader::Wanted {*rtf, maxRtfBytes};
        if (unasked(html))
            return ClipboardReader::Wanted {html, maxHtmlRead};
        return std::nullopt;
    }
    if (targets.contains(png))
        return unasked(png) ? std::optional(ClipboardReader::Wanted {png, maxImageBytes}) : std::nullopt;
    if (unasked(tiff))
        return ClipboardReader::Wanted {tiff, maxImageBytes};
    return std::nullopt;
}

std::optional<ClipCapture::Captured> ClipCapture::fromContents(const ClipboardContents& contents)
{
    if (const QStringList paths = filesOf(contents); !paths.isEmpty())
        return fileRecord(paths);
    if (const std::optional<QString> s = stringOf(contents); s && !s->trimmed().isEmpty())
        return stringRecord(*s, contents);
    return imageRecord(contents);
}

QStringList ClipCapture::filePaths(const QByteArray& list, bool gnomeCopiedFiles)
{
    QStringList paths;
    QList<QByteArray> lines = list.split('\n');
    // The first line of the GNOME form says "copy" or "cut".
    if (gnomeCopiedFiles && !lines.isEmpty())
        lines.removeFirst();
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    }
    return paths;
}
