#pragma once

#include "app/base/Result.h"
#include "platform/media/AvHandles.h"
#include "platform/media/MediaError.h"

#include <QString>

// Opens a local media file for reading with the layer's safety rules: the file protocol
// only and a list of ordinary container formats, so a crafted file cannot make FFmpeg open
// other files or network addresses (playlists, concatenation lists, image sequences).
Result<AvInputPtr, MediaError> openAvInput(const QString& path);

// Opens the decoder of stream `streamIndex` of `input`, with FFmpeg's own threads.
Result<AvCodecContextPtr, MediaError> openAvDecoder(AVFormatContext* input, int streamIndex);
