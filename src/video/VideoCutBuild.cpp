#include "video/GainCurve.h"
#include "video/VideoCut.h"

#include "platform/media/MediaTime.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace VideoCut {

namespace {

QSize uprightSize(const CutSource& source)
{
    const bool sideways = source.rotation == 90 || source.rotation == 270;
    return sideways ? source.size.transposed() : source.size;
}

// The intersection of [aFrom, aTo) and [bFrom, bTo), empty when `to <= from`.
std::pair<qint64, qint64> intersect(qint64 aFrom, qint64 aTo, qint64 bFrom, qint64 bTo)
{
    return {std::max(aFrom, bFrom), std::min(aTo, bTo)};
}

// A curve for the track when some part changes its sound; null when it plays unchanged.
std::shared_ptr<AudioTap> gainTap(const QList<GainCurve::Part>& parts, bool& hasAudioMix)
{
    auto curve = std::make_shared<GainCurve>(parts);
    if (!curve->changesSound())
        return nullptr;
    hasAudioMix = true;
    return curve;
}

} // namespace

float linearGain(double db)
{
    if (db <= -60)
        return 0.0f;
    return float(std::pow(10.0, db / 20.0));
}

QSize canvasSize(const QList<CutSource>& sources)
{
    if (sources.isEmpty())
        return QSize(1280, 720);
    QSize best;
    qint64 bestArea = -1;
    for (const CutSource& source : sources) {
        const QSize size = uprightSize(source);
        const qint64 area = qint64(size.width()) * size.height();
        if (area > bestArea) {
            best = size;
            bestArea = area;
        }
    }
    const auto even = [](int side) { return std::max(2 * (side / 2), 2); };
    return QSize(even(best.width()), even(best.height()));
}

QRect fit(const CutSource& source, const QSize& canvas)
{
    const QSize size = uprightSize(source);
    const double w = size.width();
    const double h = size.height();
    const double sx = w >= 1 ? canvas.width() / w : canvas.width();
    const double sy = h >= 1 ? canvas.height() / h : canvas.height();
    const double s = std::min(sx, sy);
    const int width = std::min(int(std::lround(w * s)), canvas.width());
    const int height = std::min(int(std::lround(h * s)), canvas.height());
    return QRect((canvas.width() - width) / 2, (canvas.height() - height) / 2, width, height);
}

int frameRate(const QList<CutSource>& sources)
{
    if (sources.isEmpty())
        return 30;
    float fastest = 0;
    for (const CutSource& source : sources)
        fastest = std::max(fastest, source.fps);
    return std::clamp(int(std::lround(fastest)), 30, 60);
}

Result<CutBuild, CutError> build(const QList<CutSource>& sources, const QList<CutClip>& clips,
    const QList<CutExtra>& extras, const QHash<QString, CutMedia>& media, bool muted)
{
    using MediaTime::ticks;

    // The sources the clips use, in the order they first appear.
    QList<int> usedIndices;
    for (const CutClip& clip : clips) {
        if (clip.source < 0 || clip.source >= sources.size())
            return CutError::exportFailed(QStringLiteral("нет исходного файла для фрагмента"));
        if (!usedIndices.contains(clip.source))
            usedIndices.append(clip.source);
    }
    QList<CutSource> used;
    for (int index : usedIndices)
        used.append(sources[index]);

    CutBuild result;
    MediaComposition& composition = result.composition;
    for (const CutSource& source : sources)
        composition.sources.append(CompositionSource {source.url, source.video.index, source.rotation, source.size});

    qsizetype clipTracks = 0;
    if (!muted) {
        for (const CutSource& source : used)
            clipTracks = std::max(clipTracks, source.audio.size());
    }
    composition.audio.resize(clipTracks);
    composition.canvas = canvasSize(used);
    composition.fps = frameRate(used);

    qint64 cursor = 0;
    QList<GainCurve::Part> clipGains;
    for (const CutClip& clip : clips) {
        const double cursorSec = MediaTime::seconds(cursor);
        clipGains.append({cursorSec, cursorSec + clip.length(), linearGain(clip.db)});
        const CutSource& source = sources[clip.source];
        const qint64 from = ticks(clip.start);
        const qint64 to = std::max(ticks(clip.end), from);

        const auto [videoFrom, videoTo] = intersect(ticks(source.start), ticks(source.end), from, to);
        if (videoFrom < videoTo) {
            CompositionVideoPiece piece;
            piece.source = clip.source;
            piece.stream = source.video.index;
            piece.atTicks = cursor + (videoFrom - from);
            piece.sourceTicks = videoFrom;
            piece.lengthTicks = videoTo - videoFrom;
            piece.target = fit(source, composition.canvas);
            composition.video.append(piece);
        }
        for (qsizetype track = 0; track < std::min(clipTracks, source.audio.size()); ++track) {
            const MediaStream& stream = source.audio[track];
            const auto [audioFrom, audioTo] = intersect(ticks(stream.startSec), ticks(stream.endSec), from, to);
            if (audioFrom < audioTo)
                composition.audio[track].pieces.append(CompositionPiece {
                    clip.source, stream.index, cursor + (audioFrom - from), audioFrom, audioTo - audioFrom});
        }
        cursor += to - from;
    }
    composition.durationTicks = cursor;
    const double total = MediaTime::seconds(cursor);
    for (CompositionAudioTrack& track : composition.audio)
        track.tap = gainTap(clipGains, result.hasAudioMix);

    for (const CutExtra& extra : extras) {
        const double s = std::max(extra.at, 0.0);
        const double e = std::min(extra.at + extra.length, total);
        if (e - s < shortestPiece)
            continue;
        const auto found = media.constFind(extra.url);
        if (found == media.constEnd())
            continue;
        if (extra.kind == CutExtra::Kind::audio) {
            if (!found->audio)
                continue;
            const MediaStream& stream = *found->audio;
            const int source = int(composition.sources.size());
            composition.sources.append(CompositionSource {found->path.isEmpty() ? extra.url : found->path, -1, 0, {}});
            const qint64 mediaFrom = ticks(extra.start + (s - extra.at));
            const qint64 mediaTo = mediaFrom + ticks(e - s);
            const auto [audioFrom, audioTo]
                = intersect(ticks(stream.startSec), ticks(stream.endSec), mediaFrom, mediaTo);
            CompositionAudioTrack track;
            if (audioFrom < audioTo)
                track.pieces.append(CompositionPiece {
                    source, stream.index, ticks(s) + (audioFrom - mediaFrom), audioFrom, audioTo - audioFrom});
            track.tap = gainTap({{s, e, linearGain(extra.db)}}, result.hasAudioMix);
            composition.audio.append(track);
        } else {
            if (found->image.isNull())
                continue;
            result.photos.append(CutPhoto {found->image, s, e - s});
            composition.overlays.append(CompositionOverlay {found->image, ticks(s), ticks(e - s)});
        }
    }
    return result;
}

} // namespace VideoCut
