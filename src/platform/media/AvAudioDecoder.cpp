#include "platform/media/AvAudioDecoder.h"

#include "platform/media/AvInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

Result<std::unique_ptr<AvAudioDecoder>, MediaError> AvAudioDecoder::open(
    const QString& path, int streamIndex, int rateHz, int channels)
{
    std::unique_ptr<AvAudioDecoder> self(new AvAudioDecoder);
    Result<AvInputPtr, MediaError> input = openAvInput(path);
    if (!input.ok())
        return input.error();
    self->input = std::move(input).value();
    if (streamIndex < 0 || unsigned(streamIndex) >= self->input->nb_streams
        || self->input->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return MediaError::failed(QStringLiteral("в файле нет такой звуковой дорожки"));
    for (unsigned i = 0; i < self->input->nb_streams; ++i)
        self->input->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    Result<AvCodecContextPtr, MediaError> decoder = openAvDecoder(self->input.get(), streamIndex);
    if (!decoder.ok())
        return decoder.error();
    self->decoder = std::move(decoder).value();
    self->stream = streamIndex;
    self->timeBase = av_q2d(self->input->streams[streamIndex]->time_base);
    self->rate = rateHz;
    self->channels = channels;
    self->packet = makeAvPacket();
    self->frame = makeAvFrame();
    self->queue.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, 4096));
    if (!self->queue)
        return MediaError::failed(QStringLiteral("не хватило памяти"));

    AVChannelLayout inLayout {};
    if (self->decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || self->decoder->ch_layout.nb_channels == 0)
        av_channel_layout_default(&inLayout, std::max(self->decoder->ch_layout.nb_channels, 1));
    else
        av_channel_layout_copy(&inLayout, &self->decoder->ch_layout);
    AVChannelLayout outLayout {};
    av_channel_layout_default(&outLayout, channels);
    SwrContext* raw = nullptr;
    int status = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLTP, rateHz, &inLayout, self->decoder->sample_fmt,
        self->decoder->sample_rate, 0, nullptr);
    const int inChannels = inLayout.nb_channels;
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    self->resampler.reset(raw);
    if (status >= 0 && channels == 1 && inChannels > 1) {
        // For analysis a mono signal is the channels' average: FFmpeg's own downmix adds them at
        // -3 dB each, which can leave full scale.
        const std::vector<double> average(size_t(inChannels), 1.0 / inChannels);
        status = swr_set_matrix(raw, average.data(), inChannels);
    }
    if (status >= 0)
        status = swr_init(raw);
    if (status < 0)
        return MediaError::failed(avErrorReason(status));
    self->seek(0);
    return self;
}

AvAudioDecoder::~AvAudioDecoder() = default;

Result<bool, MediaError> AvAudioDecoder::seek(double seconds)
{
    // Back a little, so the decoder has settled by the first sample we keep.
    const double from = std::max(seconds - 0.1, 0.0);
    av_seek_frame(input.get(), stream, int64_t(from / timeBase), AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(decoder.get());
    swr_close(resampler.get());
    const int status = swr_init(resampler.get());
    if (status < 0)
        return MediaError::failed(avErrorReason(status));
    av_audio_fifo_reset(queue.get());
    startSec = seconds;
    readFrames = 0;
    aligned = false;
    dropFrames = 0;
    inputEnded = false;
    ended = false;
    return true;
}

void AvAudioDecoder::queueConverted(int frames, double frameSec)
{
    std::vector<float*> planes(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        planes[size_t(c)] = scratch.get() + size_t(c) * scratchFrames;
    if (!aligned) {
        // The first block after a seek decides where the run starts: silence before a stream
        // that begins late, samples dropped when the seek landed early.
        aligned = true;
        const qint64 shift = std::llround((frameSec - startSec) * rate);
        if (shift > 0) {
            std::vector<float> silence(size_t(std::min<qint64>(shift, 1 << 20)), 0.0f);
            std::vector<void*> silent(size_t(channels), silence.data());
            for (qint64 left = shift; left > 0;) {
                const int n = int(std::min<qint64>(left, qint64(silence.size())));
                av_audio_fifo_write(queue.get(), silent.data(), n);
                left -= n;
            }
        } else {
            dropFrames = -shift;
        }
    }
    const int offset = int(std::min<qint64>(dropFrames, frames));
    dropFrames -= offset;
    if (offset < frames) {
        std::vector<void*> from(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c)
            from[size_t(c)] = planes[size_t(c)] + offset;
        av_audio_fifo_write(queue.get(), from.data(), frames - offset);
    }
}

Result<bool, MediaError> AvAudioDecoder::decodeMore()
{
    while (true) {
        const int received = avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0) {
            const int64_t pts
                = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            const double frameSec = pts != AV_NOPTS_VALUE ? pts * timeBase : position();
            const int capacity = swr_get_out_samples(resampler.get(), frame->nb_samples);
            if (capacity > scratchFrames) {
                scratchFrames = capacity;
                scratch.reset(new float[size_t(capacity) * channels]);
            }
            std::vector<uint8_t*> out(static_cast<size_t>(channels));
            for (int c = 0; c < channels; ++c)
                out[size_t(c)] = reinterpret_cast<uint8_t*>(scratch.get() + size_t(c) * scratchFrames);
            const int converted = swr_convert(resampler.get(), out.data(), capacity,
                const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame.get());
            if (converted < 0)
                return MediaError::failed(avErrorReason(converted));
            if (converted > 0)
                queueConverted(converted, frameSec);
            return true;
        }
        if (received == AVERROR_EOF) {
            // What the resampler still holds.
            const int capacity = swr_get_out_samples(resampler.get(), 0);
            if (capacity > 0 && aligned) {
                if (capacity > scratchFrames) {
                    scratchFrames = capacity;
                    scratch.reset(new float[size_t(capacity) * channels]);
                }
                std::vector<uint8_t*> out(static_cast<size_t>(channels));
                for (int c = 0; c < channels; ++c)
                    out[size_t(c)] = reinterpret_cast<uint8_t*>(scratch.get() + size_t(c) * scratchFrames);
                const int converted = swr_convert(resampler.get(), out.data(), capacity, nullptr, 0);
                if (converted > 0)
                    queueConverted(converted, position());
            }
            return false;
        }
        if (received != AVERROR(EAGAIN))
            return MediaError::failed(avErrorReason(received));
        if (std::optional<MediaError> failed
            = feedAvDecoder(input.get(), decoder.get(), packet.get(), stream, inputEnded))
            return *failed;
    }
}

Result<int, MediaError> AvAudioDecoder::read(float* const* planes, int frames)
{
    while (!ended && av_audio_fifo_size(queue.get()) < frames) {
        Result<bool, MediaError> more = decodeMore();
        if (!more.ok())
            return more.error();
        if (!more.value())
            ended = true;
    }
    const int n = std::min(frames, av_audio_fifo_size(queue.get()));
    if (n > 0) {
        std::vector<void*> out(planes, planes + channels);
        av_audio_fifo_read(queue.get(), out.data(), n);
    }
    readFrames += n;
    return n;
}
