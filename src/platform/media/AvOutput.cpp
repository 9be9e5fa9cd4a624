#include "platform/media/AvOutput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

int encodeAvFrame(
    AVCodecContext* encoder, const AVFrame* frame, AVPacket* packet, AVStream* stream, AVFormatContext* output)
{
    int status = avcodec_send_frame(encoder, frame);
    if (status < 0)
        return status;
    while (true) {
        status = avcodec_receive_packet(encoder, packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return 0;
        if (status < 0)
            return status;
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        status = av_interleaved_write_frame(output, packet);
        if (status < 0)
            return status;
    }
}
