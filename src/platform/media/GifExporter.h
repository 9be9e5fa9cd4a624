#pragma once

#include "app/base/Result.h"
#include "platform/media/MediaComposition.h"
#include "platform/media/MediaError.h"

#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <stop_token>

// Writes frames of a composition as an endlessly looping GIF with one palette for the whole
// file, made in two passes as FFmpeg's palettegen and paletteuse do: first a palette from a
// sample of the frames, then every frame mapped onto it with error diffusion. Flat screen
// colours keep their exact value, so text and edges stay sharp.
namespace GifExporter {

using Progress = std::function<void(double)>;

struct Frames {
    QList<qint64> ticks; // the composition times to show, in order
    int delayCentis = 7; // how long each is shown, in hundredths of a second (the GIF unit)
    QSize size;          // the GIF's size; the canvas is scaled to it
};

// Blocks until the file is complete: call off the main thread. `path` must name no file yet
// or an empty file reserved for this export; on failure or cancel it is deleted, and nothing
// else. `progress` gets 0 to 1 at most every 0.1 s on this thread, never after the return.
Result<bool, MediaError> write(const MediaComposition& composition, const Frames& frames, const QString& path,
    const Progress& progress, std::stop_token cancel = {});

} // namespace GifExporter
