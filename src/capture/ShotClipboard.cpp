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

#include <QtConcurrent/QtConcurrentRun>

#include <cstdint>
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

    const Shot& shot() const { return m_shot; }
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

// What a file-mode copy offers, made off the main thread.
struct Encoded {
    std::optional<QString> file;
    std::optional<QByteArray> png;
    std::optional<QByteArray> tiff;
};

// The number of the latest copy asked for; an earlier copy whose file is written after it
// asked is not offered. Main thread.
std::uint64_t& latestCopy()
{
    static std::uint64_t ticket = 0;
    return ticket;
}

} // namespace

std::optional<Shot> Shot::onClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->ownsClipboard())
        return std::nullopt;
    if (const auto* data = dynamic_cast<const ShotMimeData*>(clipboard->mimeData(QClipboard::Clipboard)))
        return data->shot();
    return std::nullopt;
}

QFuture<bool> Shot::copyToPasteboard() const
{
    const long long mode = PrefStore::shared().intValue(PrefKey::clipMode);
    const std::uint64_t ticket = ++latestCopy();
    if (mode != 1 && mode != 2) {
        if (image.isNull())
            return QtFuture::makeReadyFuture(false);
        offer(std::make_unique<ShotMimeData>(*this), std::nullopt);
        return QtFuture::makeReadyFuture(true);
    }

    // The file comes first, written off the main thread: when it cannot be written, whatever
    // the user had on the clipboard stays there. The preferences are read here, on the main
    // thread.
    const bool jpeg = PrefStore::shared().intValue(PrefKey::shotFormat) == 1;
    const QString name = fileName();
    QFuture<Encoded> encoding = QtConcurrent::run([shot = *this, mode, jpeg, name]() -> Encoded {
        Encoded out;
        const std::optional<QByteArray> data = shot.fileData(jpeg);
        if (!data)
            return out;
        if (mode == 2) {
            // The file is the PNG itself unless it is a JPEG.
            out.png = jpeg ? shot.pngData() : data;
            if (!out.png)
                return out;
            out.tiff = tiffOf(shot.image);
        }
        out.file = ShotCopies::write(*data, name);
        return out;
    });
    return encoding.then(qApp, [ticket](const Encoded& encoded) {
        if (!encoded.file)
            return false;
        if (ticket != latestCopy()) {
            // A later copy was asked for while this one was written: it wins.
            ShotCopies::hold(*encoded.file);
            ShotCopies::release(*encoded.file);
            return false;
        }
        auto data = std::make_unique<QMimeData>();
        if (encoded.png)
            data->setData(QStringLiteral("image/png"), *encoded.png);
        if (encoded.tiff)
            data->setData(QStringLiteral("image/tiff"), *encoded.tiff);
        data->setUrls({QUrl::fromLocalFile(*encoded.file)});
        offer(std::move(data), encoded.file);
        return true;
    });
}

std::optional<QString> Shot::temporaryFile() const
{
    const std::optional<QByteArray> data = fileData();
    if (!data)
        return std::nullopt;
    return ShotCopies::write(*data, fileName());
}
