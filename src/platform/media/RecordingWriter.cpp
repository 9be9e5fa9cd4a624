#include "platform/media/RecordingWriter.h"

#include "platform/media/AvColourTags.h"
#include "platform/media/AvOutput.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kRateHz = 48000;
constexpr AVRational kVideoTimeBase {1, 90000};

// The encoder's slice threads: as many as x264 picks for the processors this process may run
// on (0), the most a busy machine's scheduler can share out to an encoder whose threads meet at
// every picture; one for a picture below 640 × 480, which has too few rows of blocks to share.
int encoderThreads(QSize size)
{
    return qint64(size.width()) * size.height() < 640 * 480 ? 1 : 0;
}

} // namespace

Result<bool> RecordingWriter::fail(int status)
{
    return Failure {avErrorReason(status)};
}

Result<std::unique_ptr<RecordingWriter>> RecordingWriter::open(const QString& path, QSize size, int fps, int channels)
{
    if (size.width() < 2 || size.height() < 2 || size.width() % 2 || size.height() % 2 || fps <= 0)
        return Failure {QStringLiteral("неверный размер кадра")};
    std::unique_ptr<RecordingWriter> writer(new RecordingWriter);
    writer->path = path;
    writer->packet = makeAvPacket();
    const QByteArray url = avFileUrl(path);
    AVFormatContext* raw = nullptr;
    int status = avformat_alloc_output_context2(&raw, nullptr, "mp4", url.constData());
    if (status < 0 || !raw)
        return Failure {avErrorReason(status)};
    writer->output.reset(raw);
    if (auto step = writer->openVideo(size, fps); !step.ok())
        return step.error();
    if (channels > 0) {
        if (auto step = writer->openAudio(channels); !step.ok())
            return step.error();
    }
    status = avio_open(&writer->output->pb, url.constData(), AVIO_FLAG_WRITE);
    if (status < 0)
        return Failure {avErrorReason(status)};
    // Every packet goes to the file when written, not when the I/O buffer fills.
    writer->output->flush_packets = 1;
    // A silent source must not hold pictures back from the file.
    writer->output->max_interleave_delta = 500000;
    AvOptions options;
    options.set("movflags", "+frag_keyframe+empty_moov+default_base_moof");
    options.set("frag_duration", "500000");
    status = avformat_write_header(writer->output.get(), options.slot());
    if (status < 0)
        return Failure {avErrorReason(status)};
    return writer;
}

RecordingWriter::~RecordingWriter() = default;

Result<bool> RecordingWriter::openVideo(QSize size, int fps)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return Failure {QStringLiteral("нет кодировщика H.264")};
    video.reset(avcodec_alloc_context3(codec));
    if (!video)
        return Failure {QStringLiteral("не хватило памяти")};
    video->width = size.width();
    video->height = size.height();
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = kVideoTimeBase;
    video->framerate = AVRational {fps, 1};
    video->gop_size = fps;
    video->keyint_min = fps;
    video->max_b_frames = 0;
    tagBt709(video.get());
    video->color_range = AVCOL_RANGE_MPEG;
    // Slices of one picture encoded side by side, so no picture waits inside the encoder.
    // Every thread meets the others at every picture: a few are quicker than one per core,
    // and the colour conversion and the grab run beside them.
    video->thread_type = FF_THREAD_SLICE;
    video->thread_count = encoderThreads(size);
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(video->priv_data, "preset", "superfast", 0);
    // Zero latency: sliced threads, no look-ahead, no B-frames; every picture sent comes out.
    av_opt_set(video->priv_data, "tune", "zerolatency", 0);
    av_opt_set(video->priv_data, "crf", "23", 0);
    int status = avcodec_open2(video.get(), codec, nullptr);
    if (status < 0)
        return fail(status);
    videoStream = avformat_new_stream(output.get(), nullptr);
    if (!videoStream)
        return Failure {QStringLiteral("не хватило памяти")};
    status = avcodec_parameters_from_context(videoStream->codecpar, video.get());
    if (status < 0)
        return fail(status);
    videoStream->time_base = video->time_base;
    this->size = size;
    return true;
}

Result<bool> RecordingWriter::openAudio(int channels)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return Failure {QStringLiteral("нет кодировщика AAC")};
    audio.reset(avcodec_alloc_context3(codec));
    if (!audio)
        return Failure {QStringLiteral("не хватило памяти")};
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = kRateHz;
    av_channel_layout_default(&audio->ch_layout, channels);
    audio->bit_rate = channels == 1 ? 96000 : 160000;
    audio->time_base = AVRational {1, kRateHz};
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(audio.get(), codec, nullptr);
    if (status < 0)
        return fail(status);
    audioStream = avformat_new_stream(output.get(), nullptr);
    if (!audioStream)
        return Failure {QStringLiteral("не хватило памяти")};
    status = avcodec_parameters_from_context(audioStream->codecpar, audio.get());
    if (status < 0)
        return fail(status);
    audioStream->time_base = audio->time_base;
    sound = makeAvFrame();
    sound->format = AV_SAMPLE_FMT_FLTP;
    sound->nb_samples = audio->frame_size;
    sound->sample_rate = kRateHz;
    av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
    status = av_frame_get_buffer(sound.get(), 0);
    if (status < 0)
        return fail(status);
    channelCount = channels;
    return true;
}

int RecordingWriter::audioBlockFrames() const
{
    return audio ? audio->frame_size : 0;
}

int RecordingWriter::audioPrimingFrames() const
{
    return audio ? audio->initial_padding : 0;
}

Result<bool> RecordingWriter::writeVideo(AVFrame* converted, std::int64_t ptsUs)
{
    const std::int64_t pts = av_rescale_q(ptsUs, AVRational {1, 1000000}, kVideoTimeBase);
    if (pts <= lastVideoPts || !converted)
        return true;
    if (converted->width != size.width() || converted->height != size.height()
        || converted->format != AV_PIX_FMT_YUV420P)
        return Failure {QStringLiteral("кадр не того размера")};
    converted->pts = pts;
    lastVideoPts = pts;
    const int status = encodeAvFrame(video.get(), converted, packet.get(), videoStream, output.get());
    if (status < 0)
        return fail(status);
    return true;
}

Result<bool> RecordingWriter::writeAudio(const float* interleaved)
{
    if (!audio)
        return true;
    int status = av_frame_make_writable(sound.get());
    if (status < 0)
        return fail(status);
    const int frames = audio->frame_size;
    for (int c = 0; c < channelCount; ++c) {
        auto* plane = reinterpret_cast<float*>(sound->extended_data[c]);
        for (int i = 0; i < frames; ++i)
            plane[i] = std::clamp(interleaved[i * channelCount + c], -1.0f, 1.0f);
    }
    // Stamped after the priming, which the encoder puts before the first sample: nothing is
    // stamped before zero, which the muxer would make room for by moving every later packet.
    sound->pts = audioFrames + audio->initial_padding;
    audioFrames += frames;
    status = encodeAvFrame(audio.get(), sound.get(), packet.get(), audioStream, output.get());
    if (status < 0)
        return fail(status);
    return true;
}

Result<bool> RecordingWriter::finish()
{
    if (isFinished)
        return true;
    isFinished = true;
    int status = encodeAvFrame(video.get(), nullptr, packet.get(), videoStream, output.get());
    if (status >= 0 && audio)
        status = encodeAvFrame(audio.get(), nullptr, packet.get(), audioStream, output.get());
    if (status >= 0)
        status = av_write_trailer(output.get());
    output.reset();
    if (status < 0)
        return fail(status);
    return true;
}
