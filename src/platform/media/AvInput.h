#pragma once

#include "app/base/Result.h"
#include "platform/media/AvHandles.h"
#include "platform/media/MediaError.h"

#include <QString>

#include <optional>

// Opens a local media file for reading with the layer's safety rules: the file protocol
// only and a list of ordinary container formats, so a crafted file cannot make FFmpeg open
// other files or network addresses (playlists, concatenation lists, image sequences).
Result<AvInputPtr, MediaError> openAvInput(const QString& path);
// The same without reading into the streams to complete what the container states: enough
// to copy packets of a container that states its codecs whole (MP4 does), and much quicker.
Result<AvInputPtr, MediaError> openAvInputAsStored(const QString& path);

// Opens the decoder of stream `streamIndex` of `input`, with FFmpeg's own threads.
Result<AvCodecContextPtr, MediaError> openAvDecoder(AVFormatContext* input, int streamIndex);

// Gives `decoder` what it needs for its next frame: the next packet of stream `streamIndex`
// read from `input`, or the end-of-stream flush once the input is exhausted (`inputEnded` is
// set then). A damaged packet costs its frame, not the whole stream. The failure to report,
// if any.
std::optional<MediaError> feedAvDecoder(
    AVFormatContext* input, AVCodecContext* decoder, AVPacket* packet, int streamIndex, bool& inputEnded);
