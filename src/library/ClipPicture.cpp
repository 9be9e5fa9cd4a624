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
    // A PNG's header: its signature, then IHDR, whose last byte (at 28) names its interlacing.
    const QByteArray head = source->peek(29);
    const bool inOrder = head.startsWith("\x89PNG\r\n\x1a\n") && head.size() == 29 && head.at(28) == 0;
    if (std::optional<QImage> small = PngThumbnail::read(source, side))
        return *small;
    // A PNG in row order that did not read is damaged. Anything else (another format, or an
    // interlaced PNG) goes to the image reader, within its own memory limit.
    if (inOrder || !source->seek(start))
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
