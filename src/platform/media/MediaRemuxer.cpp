#include "platform/media/MediaRemuxer.h"

#include "platform/NewFile.h"
#include "platform/media/AvHandles.h"
#include "platform/media/AvInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>

#include <cstring>
#include <limits>
#include <vector>

namespace {

MediaError failure(int status)
{
    return MediaError::failed(avErrorReason(status));
}

bool sameParameters(const AVCodecParameters* a, const AVCodecParameters* b)
{
    if (a->codec_type != b->codec_type || a->codec_id != b->codec_id)
        return false;
    if (a->extradata_size != b->extradata_size
        || (a->extradata_size > 0 && std::memcmp(a->extradata, b->extradata, size_t(a->extradata_size)) != 0))
        return false;
    if (a->codec_type == AVMEDIA_TYPE_VIDEO)
        return a->width == b->width && a->height == b->height && a->format == b->format;
    if (a->codec_type == AVMEDIA_TYPE_AUDIO)
        return a->sample_rate == b->sample_rate && a->ch_layout.nb_channels == b->ch_layout.nb_channels;
    return true;
}

// One piece being read: its file, opened for the one stream.
struct OpenPiece {
    AvInputPtr input;
    AVStream* stream = nullptr;
    int64_t startPts = 0; // the stream's first presented time, in its own time base
};

Result<OpenPiece, MediaError> openPiece(const RemuxPiece& piece)
{
    // A file's header usually states where each stream starts; a fragmented file's does not,
    // and then its first packets are read to learn it.
    Result<AvInputPtr, MediaError> input = openAvInputAsStored(piece.path);
    if (input.ok() && piece.stream >= 0 && unsigned(piece.stream) < input.value()->nb_streams
        && input.value()->streams[piece.stream]->start_time == AV_NOPTS_VALUE)
        input = openAvInput(piece.path);
    if (!input.ok())
        return input.error();
    OpenPiece open;
    open.input = std::move(input).value();
    if (piece.stream < 0 || unsigned(piece.stream) >= open.input->nb_streams)
        return MediaError::failed(QStringLiteral("в файле нет такой дорожки"));
    for (unsigned i = 0; i < open.input->nb_streams; ++i)
        open.input->streams[i]->discard = int(i) == piece.stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    open.stream = open.input->streams[piece.stream];
    open.startPts = open.stream->start_time != AV_NOPTS_VALUE ? open.stream->start_time : 0;
    return open;
}

// The packets of one output track, piece after piece, with output timestamps.
class TrackReader {
public:
    TrackReader(const RemuxTrack& track, AVStream* output)
        : track(track)
        , output(output)
    {
    }

    // Makes the next packet ready; false at the end of the track.
    Result<bool, MediaError> advance();
    AVPacket* packet() const { return ready.get(); }
    // The ready packet's time in seconds, for interleaving the tracks.
    double seconds() const { return ready->dts * av_q2d(output->time_base); }

private:
    const RemuxTrack& track;
    AVStream* output;
    int pieceIndex = -1;
    OpenPiece current;
    AvPacketPtr ready = makeAvPacket();
    int64_t lastDts = std::numeric_limits<int64_t>::min();
};

Result<bool, MediaError> TrackReader::advance()
{
    while (true) {
        if (!current.input) {
            if (++pieceIndex >= track.pieces.size())
                return false;
            Result<OpenPiece, MediaError> opened = openPiece(track.pieces[pieceIndex]);
            if (!opened.ok())
                return opened.error();
            current = std::move(opened).value();
        }
        av_packet_unref(ready.get());
        const int read = av_read_frame(current.input.get(), ready.get());
        if (read == AVERROR_EOF) {
            current = OpenPiece();
            continue;
        }
        if (read < 0)
            return failure(read);
        if (ready->stream_index != current.stream->index)
            continue;
        const AVRational from = current.stream->time_base;
        const int64_t pts = ready->pts != AV_NOPTS_VALUE ? ready->pts : ready->dts;
        // An AAC encoder's priming block lies wholly before the stream's first presented
        // sample. Kept at the start of the file (the index trims it); dropped at a join, where
        // it would push this piece's sound later than its picture.
        if (pieceIndex > 0 && current.stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && pts != AV_NOPTS_VALUE
            && pts + ready->duration <= current.startPts)
            continue;
        const RemuxPiece& piece = track.pieces[pieceIndex];
        const int64_t offset = av_rescale_q(int64_t(piece.atSec * 1000000.0 + (piece.atSec >= 0 ? 0.5 : -0.5)),
            AVRational {1, 1000000}, output->time_base);
        const auto place = [&](int64_t ts) {
            return ts == AV_NOPTS_VALUE ? ts : av_rescale_q(ts - current.startPts, from, output->time_base) + offset;
        };
        ready->pts = place(ready->pts);
        ready->dts = place(ready->dts != AV_NOPTS_VALUE ? ready->dts : pts);
        ready->duration = av_rescale_q(ready->duration, from, output->time_base);
        // Decoding order must rise across a join, where a piece's reordering delay can
        // reach back into the piece before it.
        if (ready->dts <= lastDts)
            ready->dts = lastDts + 1;
        if (ready->pts != AV_NOPTS_VALUE && ready->pts < ready->dts)
            ready->pts = ready->dts;
        lastDts = ready->dts;
        ready->stream_index = output->index;
        ready->pos = -1;
        return true;
    }
}

Result<bool, MediaError> run(const QList<RemuxTrack>& tracks, const QString& path, std::stop_token cancel)
{
    if (tracks.isEmpty())
        return MediaError::failed(QStringLiteral("нечего записывать"));
    if (!MediaRemuxer::tracksMatch(tracks))
        return MediaError::failed(QStringLiteral("дорожки записаны в разных форматах"));
    const QByteArray url = avFileUrl(path);
    AVFormatContext* raw = nullptr;
    int status = avformat_alloc_output_context2(&raw, nullptr, "mp4", url.constData());
    if (status < 0 || !raw)
        return failure(status);
    AvOutputPtr output(raw);

    for (const RemuxTrack& track : tracks) {
        Result<OpenPiece, MediaError> first = openPiece(track.pieces.first());
        if (!first.ok())
            return first.error();
        AVStream* in = first.value().stream;
        AVStream* out = avformat_new_stream(output.get(), nullptr);
        if (!out)
            return MediaError::failed(QStringLiteral("не хватило памяти"));
        if ((status = avcodec_parameters_copy(out->codecpar, in->codecpar)) < 0)
            return failure(status);
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        out->avg_frame_rate = in->avg_frame_rate;
        out->disposition = in->disposition;
        size_t size = 0;
        if (const uint8_t* matrix = av_stream_get_side_data(in, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
            if (uint8_t* copy = av_stream_new_side_data(out, AV_PKT_DATA_DISPLAYMATRIX, size))
                std::memcpy(copy, matrix, size);
        }
    }
    if ((status = avio_open(&output->pb, url.constData(), AVIO_FLAG_WRITE)) < 0)
        return failure(status);
    AvOptions options;
    options.set("movflags", "+faststart");
    status = avformat_write_header(output.get(), options.slot());
    if (status < 0)
        return failure(status);

    std::vector<std::unique_ptr<TrackReader>> readers;
    std::vector<bool> live;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        readers.push_back(std::make_unique<TrackReader>(tracks[i], output->streams[i]));
        Result<bool, MediaError> first = readers.back()->advance();
        if (!first.ok())
            return first;
        live.push_back(first.value());
    }
    // Always the track that is furthest behind, so the file comes out interleaved.
    while (true) {
        if (cancel.stop_requested())
            return MediaError::cancelled();
        int next = -1;
        for (size_t i = 0; i < readers.size(); ++i) {
            if (live[i] && (next < 0 || readers[i]->seconds() < readers[size_t(next)]->seconds()))
                next = int(i);
        }
        if (next < 0)
            break;
        if ((status = av_interleaved_write_frame(output.get(), readers[size_t(next)]->packet())) < 0)
            return failure(status);
        Result<bool, MediaError> more = readers[size_t(next)]->advance();
        if (!more.ok())
            return more;
        live[size_t(next)] = more.value();
    }
    if ((status = av_write_trailer(output.get())) < 0)
        return failure(status);
    return true;
}

} // namespace

namespace MediaRemuxer {

bool tracksMatch(const QList<RemuxTrack>& tracks)
{
    for (const RemuxTrack& track : tracks) {
        if (track.pieces.isEmpty())
            return false;
        Result<OpenPiece, MediaError> first = openPiece(track.pieces.first());
        if (!first.ok())
            return false;
        for (qsizetype i = 1; i < track.pieces.size(); ++i) {
            Result<OpenPiece, MediaError> other = openPiece(track.pieces[i]);
            if (!other.ok() || !sameParameters(first.value().stream->codecpar, other.value().stream->codecpar))
                return false;
        }
    }
    return true;
}

Result<bool, MediaError> write(const QList<RemuxTrack>& tracks, const QString& path, std::stop_token cancel)
{
    if (const std::optional<QString> refused = NewFile::claim(path))
        return MediaError::failed(*refused);
    Result<bool, MediaError> result = run(tracks, path, cancel);
    if (!result.ok())
        QFile::remove(path);
    return result;
}

} // namespace MediaRemuxer
