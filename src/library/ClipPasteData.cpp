#include "library/ClipPasteData.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QUrl>

std::unique_ptr<QMimeData> ClipPasteData::make(const ClipItem& item, bool plain, const QString& fullText,
    const std::function<std::optional<QByteArray>(const QString&)>& sideFile)
{
    auto data = std::make_unique<QMimeData>();
    switch (item.kind) {
    case ClipItem::Kind::text:
    case ClipItem::Kind::link:
        if (!plain && item.hasRtf)
            if (const std::optional<QByteArray> rtf = sideFile(QStringLiteral("rtf")))
                data->setData(QStringLiteral("text/rtf"), *rtf);
        if (!plain && item.hasHtml)
            if (const std::optional<QByteArray> html = sideFile(QStringLiteral("html")))
                data->setData(QStringLiteral("text/html"), *html);
        data->setText(fullText);
        break;
    case ClipItem::Kind::image: {
        const std::optional<QByteArray> png = sideFile(QStringLiteral("png"));
        if (!png)
            return nullptr;
        data->setData(QStringLiteral("image/png"), *png);
        const QImage image = QImage::fromData(*png);
        QByteArray tiff;
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull() && QImageWriter(&buffer, "tiff").write(image))
            data->setData(QStringLiteral("image/tiff"), tiff);
        break;
    }
    case ClipItem::Kind::file: {
        const QStringList paths = item.files.value_or(QStringList());
        if (plain) {
            data->setText(paths.join(QLatin1Char('\n')));
            break;
        }
        QList<QUrl> urls;
        QByteArray gnome("copy");
        for (const QString& path : paths) {
            urls << QUrl::fromLocalFile(path);
            gnome += '\n' + urls.last().toEncoded();
        }
        data->setUrls(urls);
        data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
        break;
    }
    }
    return data;
}
