#include "platform/media/AudioFileWriter.h"

#include "platform/NewFile.h"
#include "platform/media/AvHandles.h"
#include "platform/media/AvOutput.h"

#include <QFile>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

struct AudioFileWriter::Av {
    AvOutputPtr output;
    AvCodecContextPtr encoder;
    AVStream* stream = nullptr;
    AvPacketPtr packet;
    AvFramePtr block;
};

Result<bool> AudioFileWriter::fail(int status)
{
    return Failure {avErrorReason(status)};
}

Result<std::unique_ptr<AudioFileWriter>> AudioFileWriter::open(const QString& path, const Format& format)
{
    if (format.sampleRateHz <= 0 || format.channels < 1 || format.channels > 2 || format.bitRate <= 0)
        return Failure {QStringLiteral("неверный формат звука")};
    if (const auto refused = NewFile::claim(path))
        return Failure {*refused};
    const bool fragmented = format.layout == Layout::fragmented;
    std::unique_ptr<AudioFileWriter> writer(new AudioFileWriter);
    writer->m_path = path;
    writer->m_format = format;
    writer->m_av = std::make_unique<Av>();
    // From here on a failure deletes the claimed file with the writer (the state is not
    // `open` until the header is out).
    writer->m_state = State::aborted;
    Av& av = *writer->m_av;
    const QByteArray url = avFileUrl(path);
    AVFormatContext* raw = nullptr;
    // "ipod" is MP4 with the M4A brand; the fragmented layout keeps the plain MP4 muxer the
    // recording's segments use.
    int status = avformat_alloc_output_context2(&raw, nullptr, fragmented ? "mp4" : "ipod", url.constData());
    if (status < 0 || !raw) {
        QFile::remove(path);
        return Failure {avErrorReason(status)};
    }
    av.output.reset(raw);
    const auto failed = [&](QString reason) -> Result<std::unique_ptr<AudioFileWriter>> {
        av.output.reset();
        QFile::remove(path);
        return Failure {std::move(reason)};
    };
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return failed(QStringLiteral("нет кодировщика AAC"));
    av.encoder.reset(avcodec_alloc_context3(codec));
    if (!av.encoder)
        return failed(QStringLiteral("не хватило памяти"));
    av.encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av.encoder->sample_rate = format.sampleRateHz;
    av_channel_layout_default(&av.encoder->ch_layout, format.channels);
    av.encoder->bit_rate = format.bitRate;
    av.encoder->time_base = AVRational {1, format.sampleRateHz};
    if (raw->oformat->flags & AVFMT_GLOBALHEADER)
        av.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    status = avcodec_open2(av.encoder.get(), codec, nullptr);
    if (status < 0)
        return failed(avErrorReason(status));
    av.stream = avformat_new_stream(raw, nullptr);
    if (!av.stream)
        return failed(QStringLiteral("не хватило памяти"));
    status = avcodec_parameters_from_context(av.stream->codecpar, av.encoder.get());
    if (status < 0)
        return failed(avErrorReason(status));
    av.stream->time_base = av.encoder->time_base;
    writer->m_blockFrames = av.encoder->frame_size > 0 ? av.encoder->frame_size : 1024;
    av.block = makeAvFrame();
    av.block->format = AV_SAMPLE_FMT_FLTP;
    av.block->nb_samples = writer->m_blockFrames;
    av.block->sample_rate = format.sampleRateHz;
    av_channel_layout_copy(&av.block->ch_layout, &av.encoder->ch_layout);
    status = av_frame_get_buffer(av.block.get(), 0);
    if (status < 0)
        return failed(avErrorReason(status));
    av.packet = makeAvPacket();
    status = avio_open(&raw->pb, url.constData(), AVIO_FLAG_WRITE);
    if (status < 0)
        return failed(avErrorReason(status));
    AvOptions options;
    if (fragmented) {
        raw->flush_packets = 1;
        options.set("movflags", "+frag_keyframe+empty_moov+default_base_moof");
        options.set("frag_duration", "500000");
    }
    status = avformat_write_header(raw, options.slot());
    if (status < 0)
        return failed(avErrorReason(status));
    writer->m_state = State::open;
    return writer;
}

AudioFileWriter::~AudioFileWriter()
{
    if (m_state != State::open)
        return;
    if (m_format.layout == Layout::fragmented)
        finish();
    else
        abort();
}

int AudioFileWriter::primingFrames() const
{
    return m_av && m_av->encoder ? m_av->encoder->initial_padding : 0;
}

Result<bool> AudioFileWriter::encodeBlock()
{
    Av& av = *m_av;
    av.block->pts = m_encoded;
    m_encoded += m_blockFrames;
    m_pending = 0;
    const int status = encodeAvFrame(av.encoder.get(), av.block.get(), av.packet.get(), av.stream, av.output.get());
    if (status < 0)
        return fail(status);
    return true;
}

Result<bool> AudioFileWriter::write(const float* interleaved, std::int64_t frames)
{
    if (m_state != State::open)
        return Failure {QStringLiteral("файл уже закрыт")};
    Av& av = *m_av;
    const int channels = m_format.channels;
    std::int64_t offset = 0;
    while (offset < frames) {
        if (m_pending == 0) {
            const int status = av_frame_make_writable(av.block.get());
            if (status < 0)
                return fail(status);
        }
        const int take = int(std::min<std::int64_t>(m_blockFrames - m_pending, frames - offset));
        for (int c = 0; c < channels; ++c) {
            auto* plane = reinterpret_cast<float*>(av.block->extended_data[c]) + m_pending;
            for (int i = 0; i < take; ++i)
                plane[i] = interleaved ? std::clamp(interleaved[(offset + i) * channels + c], -1.0f, 1.0f) : 0.0f;
        }
        m_pending += take;
        offset += take;
        m_written += take;
        if (m_pending == m_blockFrames) {
            if (auto step = encodeBlock(); !step.ok())
                return step;
        }
    }
    return true;
}

Result<bool> AudioFileWriter::finish()
{
    if (m_state == State::finished)
        return true;
    if (m_state == State::aborted)
        return Failure {QStringLiteral("файл уже закрыт")};
    Av& av = *m_av;
    const bool keepOnFailure = m_format.layout == Layout::fragmented;
    const auto failed = [&](Result<bool> step) {
        if (keepOnFailure) {
            av.output.reset();
            m_state = State::finished;
        } else {
            abort();
        }
        return step;
    };
    // The last block goes out whole, its unused end silent (under one block, 21 ms at 48 kHz).
    if (m_pending > 0) {
        const int unused = m_blockFrames - m_pending;
        if (auto step = writeSilence(unused); !step.ok())
            return failed(step);
        m_written -= unused;
    }
    int status = encodeAvFrame(av.encoder.get(), nullptr, av.packet.get(), av.stream, av.output.get());
    if (status >= 0)
        status = av_write_trailer(av.output.get());
    if (status < 0)
        return failed(fail(status));
    av.output.reset();
    m_state = State::finished;
    return true;
}

void AudioFileWriter::abort()
{
    if (m_av)
        m_av->output.reset();
    m_state = State::aborted;
    QFile::remove(m_path);
}
