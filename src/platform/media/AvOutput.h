#pragma once

#include "platform/media/AvHandles.h"

struct AVStream;

// Sends `frame` to `encoder` (null: the end of the stream) and writes every packet the
// encoder gives back into `stream` of `output`, in the stream's time base. 0, or FFmpeg's
// negative error code of the step that failed.
int encodeAvFrame(
    AVCodecContext* encoder, const AVFrame* frame, AVPacket* packet, AVStream* stream, AVFormatContext* output);
