#include "video/VideoCut.h"

#include <algorithm>

namespace VideoCut {

std::optional<Location> locate(double t, const QList<CutClip>& clips)
{
    if (clips.isEmpty())
        return std::nullopt;
    double runStart = 0;
    for (int i = 0; i < clips.size(); ++i) {
        const double runEnd = runStart + clips[i].length();
        if (t < runEnd)
            return Location {i, clips[i].start + std::max(t - runStart, 0.0)};
        runStart = runEnd;
    }
    return Location {int(clips.size()) - 1, clips.last().end};
}

std::optional<SplitResult> split(const QList<CutClip>& clips, double at)
{
    const std::optional<Location> place = locate(at, clips);
    if (!place)
        return std::nullopt;
    const CutClip& clip = clips[place->index];
    const double s = place->source;
    // Source seconds such as 10.1 - 10 fall a hair short of 0.1 in binary; a split exactly a
    // tenth from an edge is allowed.
    constexpr double hair = 1e-9;
    if (!(s - clip.start >= shortestPiece - hair && clip.end - s >= shortestPiece - hair))
        return std::nullopt;
    SplitResult result {clips, place->index + 1};
    CutClip right = clip;
    right.start = s;
    result.clips[place->index].end = s;
    result.clips.insert(place->index + 1, right);
    return result;
}

QList<CutClip> remove(const QList<std::pair<double, double>>& ranges, const QList<CutClip>& clips)
{
    QList<std::pair<double, double>> kept;
    for (const auto& [a, b] : ranges) {
        const double lo = std::min(a, b);
        const double hi = std::max(a, b);
        if (hi - lo > 0.001)
            kept.append({lo, hi});
    }
    QList<CutClip> result;
    double timelineStart = 0;
    for (const CutClip& clip : clips) {
        const double length = clip.length();
        QList<std::pair<double, double>> pieces {{timelineStart, timelineStart + length}};
        for (const auto& [lo, hi] : kept) {
            QList<std::pair<double, double>> next;
            for (const auto& [ps, pe] : pieces) {
                if (hi <= ps || pe <= lo) {
                    next.append({ps, pe});
                    continue;
                }
                if (ps < lo)
                    next.append({ps, lo});
                if (pe > hi)
                    next.append({hi, pe});
            }
            pieces = next;
        }
        for (const auto& [ps, pe] : pieces) {
            if (pe - ps >= shortestPiece)
                result.append(CutClip {
                    clip.source, clip.start + (ps - timelineStart), clip.start + (pe - timelineStart), clip.db});
        }
        timelineStart += length;
    }
    return result;
}

double offset(int index, const QList<CutClip>& clips)
{
    double sum = 0;
    for (int i = 0; i < std::min<qsizetype>(index, clips.size()); ++i)
        sum += clips[i].length();
    return sum;
}

} // namespace VideoCut
