#pragma once

#include "app/base/Result.h"
#include "platform/media/MediaSource.h"
#include "video/CutError.h"

#include <QCoroTask>
#include <QList>
#include <QSize>
#include <QString>

// One loaded video file of a cut. Fixed once loaded.
struct CutSource {
    QString url;              // the local file's path
    MediaVideoStream video;   // the first real picture stream (cover art does not count)
    QList<MediaStream> audio; // every audio stream, in the file's order; may be empty
    double start = 0;         // seconds: where the picture stream begins
    double end = 0;           // seconds: where it ends
    int rotation = 0;         // clockwise degrees that show the picture upright (0, 90, 180, 270)
    QSize size;               // picture size before rotation
    float fps = 0;            // nominal frame rate

    // Opens a local file (never a URL, playlist or concatenation list). Fails with `noVideo`
    // for a file without a picture stream or with an empty one, `unreadable` when it cannot
    // be opened at all. Blocks while it reads: call it off the main thread.
    static Result<CutSource, CutError> load(const QString& path);
    // The same on a worker thread.
    static QCoro::Task<Result<CutSource, CutError>> loadLater(QString path);
};
