#include "platform/media/MediaRemuxer.h"

#include "platform/NewFile.h"
#include "platform/media/AvHandles.h"
#include "platform/media/AvInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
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

// A piece's file, opened for the streams `wanted` (the others are skipped unread). A file's
// header usually states where each stream starts; a fragmented file's does not, and then its
// first packets are read to learn it.
Result<AvInputPtr, MediaError> openStreams(const QString& path, const QList<int>& wanted)
{
    Result<AvInputPtr, MediaError> input = openAvInputAsStored(path);
    if (!input.ok())
        return input.error();
    for (int stream : wanted) {
        if (stream < 0 || unsigned(stream) >= input.value()->nb_streams)
            return MediaError::failed(QStringLiteral("в файле нет такой дорожки"));
        if (input.value()->streams[stream]->start_time == AV_NOPTS_VALUE) {
            input = openAvInput(path);
            if (!input.ok())
                return input.error();
            break;
        }
    }
    for (unsigned i = 0; i < input.value()->nb_streams; ++i)
        input.value()->streams[i]->discard = wanted.contains(int(i)) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return input;
}

// How the packets of one input stream land on their output track.
struct Placement {
    AVStream* from = nullptr;
    AVStream* to = nullptr;
    int64_t startPts = 0; // the input stream's first presented time, in its own time base
    int64_t offset = 0;   // where that moment lands, in the output's time base
    bool dropsPriming = false;
};

Placement placementOf(AVStream* from, AVStream* to, const RemuxPiece& piece, bool laterPiece)
{
    Placement placement;
    placement.from = from;
    placement.to = to;
    placement.startPts = from->start_time != AV_NOPTS_VALUE ? from->start_time : 0;
    // Sound stamped before zero is an encoder's priming, which the file's index has players
    // skip: the stream is presented from zero.
    if (from->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
        placement.startPts = std::max<int64_t>(placement.startPts, 0);
    placement.offset = av_rescale_q(
        int64_t(piece.atSec * 1000000.0 + (piece.atSec >= 0 ? 0.5 : -0.5)), AVRational {1, 1000000}, to->time_base);
    // An AAC encoder's priming block lies wholly before the stream's first presented sample.
    // Kept at the start of the file (the index trims it); dropped at a join, where it would
    // push this piece's sound later than its picture.
    placement.dropsPriming = laterPiece && from->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    return placement;
}

// Moves `packet`'s times from its piece onto its output track, which last had `lastDts`;
// false for a packet to leave out.
bool place(AVPacket* packet, const Placement& placement, int64_t& lastDts)
{
    const AVRational from = placement.from->time_base;
    const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (placement.dropsPriming && pts != AV_NOPTS_VALUE && pts + packet->duration <= placement.startPts)
        return false;
    const auto moved = [&](int64_t ts) {
        return ts == AV_NOPTS_VALUE
            ? ts
            : av_rescale_q(ts - placement.startPts, from, placement.to->time_base) + placement.offset;
    };
    packet->pts = moved(packet->pts);
    packet->dts = moved(packet->dts != AV_NOPTS_VALUE ? packet->dts : pts);
    packet->duration = av_rescale_q(packet->duration, from, placement.to->time_base);
    // Decoding order must rise across a join, where a piece's reordering delay can reach
    // back into the piece before it.
    if (packet->dts <= lastDts)
        packet->dts = lastDts + 1;
    if (packet->pts != AV_NOPTS_VALUE && packet->pts < packet->dts)
        packet->pts = packet->dts;
    lastDts = packet->dts;
    packet->stream_index = placement.to->index;
    packet->pos = -1;
    return true;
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
    AvInputPtr input;
    Placement placement;
    AvPacketPtr ready = makeAvPacket();
    int64_t lastDts = std::numeric_limits<int64_t>::min();
};

Result<bool, MediaError> TrackReader::advance()
{
    while (true) {
        if (!input) {
            if (++pieceIndex >= track.pieces.size())
                return false;
            const RemuxPiece& piece = track.pieces[pieceIndex];
            Result<AvInputPtr, MediaError> opened = openStreams(piece.path, {piece.stream});
            if (!opened.ok())
                return opened.error();
            input = std::move(opened).value();
            placement = placementOf(input->streams[piece.stream], output, piece, pieceIndex > 0);
        }
        av_packet_unref(ready.get());
        const int read = av_read_frame(input.get(), ready.get());
        if (read == AVERROR_EOF) {
            input.reset();
            continue;
        }
        if (read < 0)
            return failure(read);
        if (ready->stream_index != placement.from->index)
            continue;
        if (place(ready.get(), placement, lastDts))
            return true;
    }
}

// The tracks are the streams of the same files, piece for piece (a recording's segments):
// each file is read once for all of them.
bool sharePieces(const QList<RemuxTrack>& tracks)
{
    const QList<RemuxPiece>& first = tracks.first().pieces;
    for (const RemuxTrack& track : tracks) {
        if (track.pieces.size() != first.size())
            return false;
    }
    for (qsizetype i = 0; i < first.size(); ++i) {
        QList<int> streams;
        for (const RemuxTrack& track : tracks) {
            const RemuxPiece& piece = track.pieces[i];
            if (piece.path != first[i].path || streams.contains(piece.stream))
                return false;
            streams.append(piece.stream);
        }
    }
    return true;
}

Result<bool, MediaError> copyShared(
    const QList<RemuxTrack>& tracks, AVFormatContext* output, const std::stop_token& cancel)
{
    std::vector<int64_t> lastDts(size_t(tracks.size()), std::numeric_limits<int64_t>::min());
    // Where the longest track ends so far, in seconds, and the packet held back from a track
    // that lasts to the end until the next one (or the end) is known.
    double endSec = 0;
    std::vector<AvPacketPtr> held;
    for (qsizetype t = 0; t < tracks.size(); ++t)
        held.push_back(tracks[t].lastsToTheEnd ? makeAvPacket() : AvPacketPtr());
    const auto writeHeld = [&](qsizetype t) -> int {
        AVPacket* waiting = held[size_t(t)].get();
        return waiting && waiting->data ? av_interleaved_write_frame(output, waiting) : 0;
    };
    AvPacketPtr packet = makeAvPacket();
    for (qsizetype i = 0; i < tracks.first().pieces.size(); ++i) {
        QList<int> wanted;
        for (const RemuxTrack& track : tracks)
            wanted.append(track.pieces[i].stream);
        Result<AvInputPtr, MediaError> opened = openStreams(tracks.first().pieces[i].path, wanted);
        if (!opened.ok())
            return opened.error();
        AVFormatContext* input = opened.value().get();
        std::vector<std::optional<std::pair<qsizetype, Placement>>> byStream(input->nb_streams);
        for (qsizetype t = 0; t < tracks.size(); ++t) {
            const RemuxPiece& piece = tracks[t].pieces[i];
            byStream[size_t(piece.stream)]
                = std::pair(t, placementOf(input->streams[piece.stream], output->streams[t], piece, i > 0));
        }
        while (true) {
            if (cancel.stop_requested())
                return MediaError::cancelled();
            const int read = av_read_frame(input, packet.get());
            if (read == AVERROR_EOF)
                break;
            if (read < 0)
                return failure(read);
            const auto& target = byStream[size_t(packet->stream_index)];
            if (!target || !place(packet.get(), target->second, lastDts[size_t(target->first)])) {
                av_packet_unref(packet.get());
                continue;
            }
            const qsizetype t = target->first;
            const AVRational base = output->streams[t]->time_base;
            const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            endSec = std::max(endSec, double(at + packet->duration) * av_q2d(base));
            int status = 0;
            if (held[size_t(t)]) {
                status = writeHeld(t);
                av_packet_move_ref(held[size_t(t)].get(), packet.get());
            } else {
                status = av_interleaved_write_frame(output, packet.get());
            }
            if (status < 0)
                return failure(status);
        }
    }
    for (qsizetype t = 0; t < tracks.size(); ++t) {
        AVPacket* last = held[size_t(t)].get();
        if (!last || !last->data)
            continue;
        const int64_t endTs = std::llround(endSec / av_q2d(output->streams[t]->time_base));
        const int64_t at = last->pts != AV_NOPTS_VALUE ? last->pts : last->dts;
        last->duration = std::max(last->duration, endTs - at);
        if (const int status = writeHeld(t); status < 0)
            return failure(status);
    }
    return true;
}

// Each track read on its own (its pieces come from different files), always writing from the
// track that is furthest behind, so the file comes out interleaved.
Result<bool, MediaError> copyByTrack(
    const QList<RemuxTrack>& tracks, AVFormatContext* output, const std::stop_token& cancel)
{
    std::vector<std::unique_ptr<TrackReader>> readers;
    std::vector<bool> live;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        readers.push_back(std::make_unique<TrackReader>(tracks[i], output->streams[i]));
        Result<bool, MediaError> first = readers.back()->advance();
        if (!first.ok())
            return first;
        live.push_back(first.value());
    }
    while (true) {
        if (cancel.stop_requested())
            return MediaError::cancelled();
        int next = -1;
        for (size_t i = 0; i < readers.size(); ++i) {
            if (live[i] && (next < 0 || readers[i]->seconds() < readers[size_t(next)]->seconds()))
                next = int(i);
        }
        if (next < 0)
            return true;
        if (const int status = av_interleaved_write_frame(output, readers[size_t(next)]->packet()); status < 0)
            return failure(status);
        Result<bool, MediaError> more = readers[size_t(next)]->advance();
        if (!more.ok())
            return more;
        live[size_t(next)] = more.value();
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
        const RemuxPiece& piece = track.pieces.first();
        Result<AvInputPtr, MediaError> first = openStreams(piece.path, {piece.stream});
        if (!first.ok())
            return first.error();
        AVStream* in = first.value()->streams[piece.stream];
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

    const Result<bool, MediaError> copied
        = sharePieces(tracks) ? copyShared(tracks, output.get(), cancel) : copyByTrack(tracks, output.get(), cancel);
    if (!copied.ok())
        return copied;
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
        const RemuxPiece& piece = track.pieces.first();
        Result<AvInputPtr, MediaError> first = openStreams(piece.path, {piece.stream});
        if (!first.ok())
            return false;
        for (qsizetype i = 1; i < track.pieces.size(); ++i) {
            const RemuxPiece& next = track.pieces[i];
            Result<AvInputPtr, MediaError> other = openStreams(next.path, {next.stream});
            if (!other.ok()
                || !sameParameters(
                    first.value()->streams[piece.stream]->codecpar, other.value()->streams[next.stream]->codecpar))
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
