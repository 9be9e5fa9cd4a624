// A finished shot on the clipboard and as a temporary file.
#include "capture/Shot.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "platform/Folders.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {

std::optional<QByteArray> tiffOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

} // namespace

bool Shot::copyToPasteboard() const
{
    const std::optional<QByteArray> png = pngData();
    if (!png)
        return false;
    const long long mode = PrefStore::shared().intValue(PrefKey::clipMode);
    const bool withFile = mode == 1 || mode == 2;

    // The file comes first: when it cannot be written, whatever the user had on the clipboard
    // stays there.
    std::optional<QString> file;
    if (withFile) {
        file = temporaryFile();
        if (!file)
            return false;
    }

    auto data = std::make_unique<QMimeData>();
    if (mode == 1) {
        data->setUrls({QUrl::fromLocalFile(*file)});
    } else if (mode == 2) {
        data->setData(QStringLiteral("image/png"), *png);
        if (const std::optional<QByteArray> tiff = tiffOf(image))
            data->setData(QStringLiteral("image/tiff"), *tiff);
        data->setUrls({QUrl::fromLocalFile(*file)});
    } else {
        data->setImageData(image);
        data->setData(QStringLiteral("image/png"), *png);
    }
    QGuiApplication::clipboard()->setMimeData(data.release(), QClipboard::Clipboard);
    return true;
}

std::optional<QString> Shot::temporaryFile() const
{
    // Private to this user (mode 0700); a fresh folder per copy keeps the shot's own name
    // while no later shot of the same name can replace the file a clipboard entry or a
    // dragged card still points to.
    const QString root = Folders::temporary();
    if (root.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> data = fileData();
    if (!data)
        return std::nullopt;
    QTemporaryDir folder(root + QLatin1String("/shot-XXXXXX"));
    if (!folder.isValid())
        return std::nullopt;
    const QString path = folder.filePath(fileName());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit())
        return std::nullopt;
    folder.setAutoRemove(false);
    return path;
}
