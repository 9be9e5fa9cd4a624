#include "platform/media/AvInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

// Containers of recordings, videos and sounds. Left out on purpose: hls, dash, concat,
// image2 and the other demuxers that open further files named inside the one given.
constexpr const char* allowedFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,flv,mpegts,mpeg,asf,mp3,wav,"
                                       "aac,ogg,flac,caf,aiff,w64,amr,ac3,eac3,h264,hevc";

} // namespace

Result<AvInputPtr, MediaError> openAvInput(const QString& path)
{
    Result<AvInputPtr, MediaError> opened = openAvInputAsStored(path);
    if (!opened.ok())
        return opened;
    const int found = avformat_find_stream_info(opened.value().get(), nullptr);
    if (found < 0)
        return MediaError::failed(avErrorReason(found));
    return opened;
}

Result<AvInputPtr, MediaError> openAvInputAsStored(const QString& path)
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return MediaError::failed(QStringLiteral("не хватило памяти"));
    AvOptions options;
    options.set("protocol_whitelist", "file");
    options.set("format_whitelist", allowedFormats);
    const QByteArray url = avFileUrl(path);
    const int opened = avformat_open_input(&raw, url.constData(), nullptr, options.slot());
    if (opened < 0) // avformat_open_input frees the context on failure
        return MediaError::failed(avErrorReason(opened));
    return AvInputPtr(raw);
}

Result<AvCodecContextPtr, MediaError> openAvDecoder(AVFormatContext* input, int streamIndex)
{
    AVStream* stream = input->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return MediaError::failed(avErrorReason(AVERROR_DECODER_NOT_FOUND));
    AvCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return MediaError::failed(QStringLiteral("не хватило памяти"));
    int status = avcodec_parameters_to_context(context.get(), stream->codecpar);
    if (status < 0)
        return MediaError::failed(avErrorReason(status));
    context->pkt_timebase = stream->time_base;
    context->thread_count = 0; // as many as FFmpeg finds useful
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    status = avcodec_open2(context.get(), codec, nullptr);
    if (status < 0)
        return MediaError::failed(avErrorReason(status));
    return context;
}

std::optional<MediaError> feedAvDecoder(
    AVFormatContext* input, AVCodecContext* decoder, AVPacket* packet, int streamIndex, bool& inputEnded)
{
    if (inputEnded) {
        avcodec_send_packet(decoder, nullptr);
        return std::nullopt;
    }
    const int read = av_read_frame(input, packet);
    if (read == AVERROR_EOF) {
        inputEnded = true;
        avcodec_send_packet(decoder, nullptr);
        return std::nullopt;
    }
    if (read < 0)
        return MediaError::failed(avErrorReason(read));
    std::optional<MediaError> failed;
    if (packet->stream_index == streamIndex) {
        const int sent = avcodec_send_packet(decoder, packet);
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
            failed = MediaError::failed(avErrorReason(sent));
    }
    av_packet_unref(packet);
    return failed;
}
