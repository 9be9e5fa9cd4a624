#pragma once

#include "app/base/Result.h"
#include "platform/media/MediaComposition.h"
#include "platform/media/MediaError.h"

#include <QString>

#include <functional>
#include <stop_token>

// Encodes a composition into an MP4 file: H.264 (libx264, CRF 18, preset veryfast, high
// profile, 4:2:0, BT.709, a key frame at least every 2 s) at the composition's constant frame
// rate, one AAC-LC 48 kHz stereo track of the mix (when the composition has sound) and the
// index at the front of the file.
namespace MediaExporter {

// Called with the share done, 0 to 1, at most every 0.1 s, on the exporting thread.
using Progress = std::function<void(double)>;

// Blocks until the file is complete: call off the main thread. `path` must name no file yet
// (it is then created exclusively) or an empty file that the caller reserved for this
// export; anything else is refused untouched. On failure or cancel the file is deleted, and
// nothing else is; progress is never called after the return.
Result<bool, MediaError> write(
    const MediaComposition& composition, const QString& path, const Progress& progress, std::stop_token cancel = {});

} // namespace MediaExporter
