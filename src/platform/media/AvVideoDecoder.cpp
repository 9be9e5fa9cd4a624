#include "platform/media/AvVideoDecoder.h"

#include "platform/media/AvInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// A frame counts as showing at t when it starts no later than this after t: timeline ticks
// and stream timestamps round differently.
constexpr double slackSec = 0.0005;
// A jump further ahead than this seeks instead of decoding every frame in between.
constexpr double seekAheadSec = 3.0;

} // namespace

Result<std::unique_ptr<AvVideoDecoder>, MediaError> AvVideoDecoder::open(
    const QString& path, int streamIndex, bool keyFramesOnly)
{
    std::unique_ptr<AvVideoDecoder> self(new AvVideoDecoder);
    Result<AvInputPtr, MediaError> input = openAvInput(path);
    if (!input.ok())
        return input.error();
    self->input = std::move(input).value();
    if (streamIndex < 0 || unsigned(streamIndex) >= self->input->nb_streams)
        return MediaError::failed(QStringLiteral("в файле нет такой дорожки"));
    for (unsigned i = 0; i < self->input->nb_streams; ++i)
        self->input->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    Result<AvCodecContextPtr, MediaError> decoder = openAvDecoder(self->input.get(), streamIndex);
    if (!decoder.ok())
        return decoder.error();
    self->decoder = std::move(decoder).value();
    if (keyFramesOnly)
        self->decoder->skip_frame = AVDISCARD_NONKEY;
    self->packet = makeAvPacket();
    self->stream = streamIndex;
    self->timeBase = av_q2d(self->input->streams[streamIndex]->time_base);
    return self;
}

AvVideoDecoder::~AvVideoDecoder() = default;

double AvVideoDecoder::frameSeconds(const AVFrame* frame) const
{
    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    return pts != AV_NOPTS_VALUE ? pts * timeBase : currentSec;
}

Result<AvFramePtr, MediaError> AvVideoDecoder::decodeNext()
{
    AvFramePtr frame = makeAvFrame();
    while (true) {
        const int received = avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0)
            return frame;
        if (received == AVERROR_EOF) {
            decoderEnded = true;
            return AvFramePtr();
        }
        if (received != AVERROR(EAGAIN))
            return MediaError::failed(avErrorReason(received));
        if (std::optional<MediaError> failed
            = feedAvDecoder(input.get(), decoder.get(), packet.get(), stream, inputEnded))
            return *failed;
    }
}

Result<bool, MediaError> AvVideoDecoder::seek(double seconds)
{
    const auto target = int64_t(seconds / timeBase);
    // Failing to seek (a stream without an index) leaves us reading from where we are, or
    // from the start when we must go back.
    if (av_seek_frame(input.get(), stream, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(input.get(), stream, 0, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(decoder.get());
    inputEnded = false;
    decoderEnded = false;
    current.reset();
    pending.reset();
    return true;
}

Result<const AVFrame*, MediaError> AvVideoDecoder::frameAt(double seconds)
{
    if (!current || seconds < currentSec - slackSec || seconds > currentSec + seekAheadSec)
        seek(seconds);
    while (true) {
        if (!pending && !decoderEnded) {
            Result<AvFramePtr, MediaError> next = decodeNext();
            if (!next.ok())
                return next.error();
            pending = std::move(next).value();
            if (pending)
                pendingSec = frameSeconds(pending.get());
        }
        if (!pending)
            break;
        if (current && pendingSec > seconds + slackSec)
            break;
        current = std::move(pending);
        currentSec = pendingSec;
        ++serial;
        if (currentSec > seconds + slackSec)
            break; // the time lies before the first frame
    }
    return static_cast<const AVFrame*>(current.get());
}
