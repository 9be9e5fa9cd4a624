#include "video/CutMedia.h"

#include <QImageReader>

Result<CutMedia, CutError> CutMedia::load(const QString& path, CutExtra::Kind kind)
{
    CutMedia media;
    media.path = path;
    if (kind == CutExtra::Kind::photo) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        media.image = reader.read();
        if (media.image.isNull())
            return CutError::unreadable(QStringLiteral("это не картинка"));
        return media;
    }
    Result<MediaSourceInfo, MediaError> info = MediaSource::open(path);
    if (!info.ok())
        return CutError::unreadable(info.error().reason);
    if (info.value().audio.isEmpty())
        return CutError::unreadable(QStringLiteral("в файле нет звука"));
    media.audio = info.value().audio.first();
    media.duration = media.audio->endSec;
    return media;
}
