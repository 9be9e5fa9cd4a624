#pragma once

#include "app/base/Result.h"
#include "platform/media/MediaSource.h"
#include "video/CutError.h"
#include "video/CutExtra.h"

#include <QImage>
#include <QString>

#include <optional>

// The loaded media of one extra's file, kept by the project's owner keyed by the extra's url.
struct CutMedia {
    QImage image;                     // a photo's picture
    QString path;                     // the file
    std::optional<MediaStream> audio; // a sound's first audio stream
    double duration = 0;              // seconds of the media (0 for a photo)

    // Reads a photo's picture or a sound's stream description. Blocks: off the main thread.
    static Result<CutMedia, CutError> load(const QString& path, CutExtra::Kind kind);
};
