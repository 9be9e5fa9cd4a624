#include "library/ClipPicture.h"

#include "platform/PngThumbnail.h"

#include <QImageReader>

#include <algorithm>

namespace ClipPicture {

QImage thumbnail(QIODevice* source, int side)
{
    if (!source || side <= 0)
        return {};
    const qint64 start = source->pos();
    if (std::optional<QImage> small = PngThumbnail::read(source, side))
        return *small;
    // Not a PNG read in order (another format, or an interlaced PNG): the image reader, within
    // its own memory limit.
    if (!source->seek(start))
        return {};
    QImageReader reader(source);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > side)
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (!image.isNull() && std::max(image.width(), image.height()) > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace ClipPicture
