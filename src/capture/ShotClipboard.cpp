// A finished shot on the clipboard and as a temporary file.
#include "capture/Shot.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/ShotCopies.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QUrl>

#include <memory>
#include <utility>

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

// A shot's image and its PNG, offered before the PNG is encoded: a paste that asks for the
// PNG meanwhile waits for the encoding (off the main thread) to end.
class ShotMimeData : public QMimeData {
public:
    explicit ShotMimeData(const Shot& shot)
        : m_shot(shot)
    {
    }

    QStringList formats() const override { return {kImage, kPng}; }
    bool hasFormat(const QString& mimeType) const override { return mimeType == kImage || mimeType == kPng; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType == kImage)
            return m_shot.image;
        if (mimeType == kPng) {
            const std::optional<QByteArray> png = m_shot.pngData();
            return png ? QVariant(*png) : QVariant();
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    static inline const QString kImage = QStringLiteral("application/x-qt-image");
    static inline const QString kPng = QStringLiteral("image/png");
    const Shot m_shot;
};

// The temporary copy the clipboard offers now, held for as long as it does: until a newer
// copy of ours replaces it or another program takes the clipboard.
QString& offeredCopy()
{
    static QString file;
    return file;
}

void offer(std::unique_ptr<QMimeData> data, const std::optional<QString>& file)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    static const bool watching = [clipboard] {
        QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [clipboard] {
            if (!clipboard->ownsClipboard())
                ShotCopies::release(std::exchange(offeredCopy(), QString()));
        });
        return true;
    }();
    (void)watching;
    const QString previous = std::exchange(offeredCopy(), file.value_or(QString()));
    ShotCopies::hold(offeredCopy());
    clipboard->setMimeData(data.release(), QClipboard::Clipboard);
    ShotCopies::release(previous);
}

} // namespace

bool Shot::copyToPasteboard() const
{
    const long long mode = PrefStore::shared().intValue(PrefKey::clipMode);
    const bool withFile = mode == 1 || mode == 2;
    if (!withFile) {
        if (image.isNull())
            return false;
        offer(std::make_unique<ShotMimeData>(*this), std::nullopt);
        return true;
    }
    const std::optional<QByteArray> png = pngData();
    if (!png)
        return false;

    // The file comes first: when it cannot be written, whatever the user had on the clipboard
    // stays there.
    std::optional<QString> file;
    if (withFile) {
        file = temporaryFile();
        if (!file)
            return false;
    }

    auto data = std::make_unique<QMimeData>();
    if (mode == 2) {
        data->setData(QStringLiteral("image/png"), *png);
        if (const std::optional<QByteArray> tiff = tiffOf(image))
            data->setData(QStringLiteral("image/tiff"), *tiff);
    }
    data->setUrls({QUrl::fromLocalFile(*file)});
    offer(std::move(data), file);
    return true;
}

std::optional<QString> Shot::temporaryFile() const
{
    const std::optional<QByteArray> data = fileData();
    if (!data)
        return std::nullopt;
    return ShotCopies::write(*data, fileName());
}
