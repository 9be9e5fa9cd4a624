#include "platform/media/AvHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <mutex>

void AvInputClose::operator()(AVFormatContext* context) const
{
    avformat_close_input(&context);
}

void AvOutputClose::operator()(AVFormatContext* context) const
{
    if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
        avio_closep(&context->pb);
    avformat_free_context(context);
}

void AvCodecContextFree::operator()(AVCodecContext* context) const
{
    avcodec_free_context(&context);
}
void AvFrameFree::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}
void AvPacketFree::operator()(AVPacket* packet) const
{
    av_packet_free(&packet);
}
void SwsFree::operator()(SwsContext* context) const
{
    sws_freeContext(context);
}
void SwrFree::operator()(SwrContext* context) const
{
    swr_free(&context);
}
void AvAudioFifoFree::operator()(AVAudioFifo* fifo) const
{
    av_audio_fifo_free(fifo);
}
void AvFilterInOutFree::operator()(AVFilterInOut* list) const
{
    avfilter_inout_free(&list);
}

AvOptions::~AvOptions()
{
    av_dict_free(&dictionary);
}

void AvOptions::set(const char* key, const char* value)
{
    av_dict_set(&dictionary, key, value, 0);
}

void AvFilterGraphFree::operator()(AVFilterGraph* graph) const
{
    avfilter_graph_free(&graph);
}

AvFramePtr makeAvFrame()
{
    return AvFramePtr(av_frame_alloc());
}
AvPacketPtr makeAvPacket()
{
    return AvPacketPtr(av_packet_alloc());
}

QString avErrorReason(int code)
{
    switch (code) {
    case AVERROR(ENOENT):
        return QStringLiteral("файл не найден");
    case AVERROR(ENOTDIR):
        return QStringLiteral("в пути к файлу стоит не папка");
    case AVERROR(EACCES):
    case AVERROR(EPERM):
        return QStringLiteral("нет доступа к файлу");
    case AVERROR(ENOSPC):
        return QStringLiteral("на диске нет места");
    case AVERROR(ENOMEM):
        return QStringLiteral("не хватило памяти");
    case AVERROR(EIO):
        return QStringLiteral("ошибка чтения или записи");
    case AVERROR_INVALIDDATA:
        return QStringLiteral("файл повреждён или в неизвестном формате");
    case AVERROR_DECODER_NOT_FOUND:
        return QStringLiteral("нет декодера для этого формата");
    case AVERROR_ENCODER_NOT_FOUND:
        return QStringLiteral("нет кодировщика для этого формата");
    default:
        break;
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QStringLiteral("ошибка FFmpeg (%1)").arg(QString::fromUtf8(text));
}

QByteArray avFileUrl(const QString& path)
{
    // Every file the library opens is named here first: its encoders' notes and statistics are
    // kept off the user's terminal from the first file on; errors still show.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
    });
    return "file:" + path.toUtf8();
}
