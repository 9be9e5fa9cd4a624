#pragma once

#include "app/base/Result.h"
#include "video/CutBuild.h"
#include "video/CutClip.h"
#include "video/CutError.h"
#include "video/CutExtra.h"
#include "video/CutMedia.h"
#include "video/CutSource.h"

#include "platform/media/MediaRemuxer.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

// Pure functions over a cut's clips, its building into a composition, and its export.
namespace VideoCut {

// Both halves of a split are at least this long.
constexpr double shortestPiece = 0.1;

struct SplitResult {
    QList<CutClip> clips;
    int right = 0; // index of the second half in `clips`
};

struct Location {
    int index = 0;     // the clip under the time
    double source = 0; // the source second shown there
};

// Splits the clip under timeline second `at` (a time on a border belongs to the later clip).
// Nothing when the list is empty or either half would be shorter than 0.1 s.
std::optional<SplitResult> split(const QList<CutClip>& clips, double at);
// Cuts timeline ranges (pairs in either order; those of 0.001 s or less are ignored) out of
// the clips, all ranges referring to the timeline as given. Pieces shorter than 0.1 s are
// dropped, also from clips no range touches.
QList<CutClip> remove(const QList<std::pair<double, double>>& ranges, const QList<CutClip>& clips);
// The timeline second where clip `index` starts (the total length for an index past the end).
double offset(int index, const QList<CutClip>& clips);
// The clip and source second under timeline second `t`: the first clip's start before 0,
// the last clip's end at or past the end. Nothing for an empty list.
std::optional<Location> locate(double t, const QList<CutClip>& clips);

// -60 dB and below is silence; otherwise 10^(db / 20).
float linearGain(double db);
// The canvas for these sources: the upright size of largest area (the first of equal ones),
// sides made even and at least 2; 1280 x 720 for none.
QSize canvasSize(const QList<CutSource>& sources);
// Where the upright picture of `source` lies on the canvas: scaled to fit, centred.
QRect fit(const CutSource& source, const QSize& canvas);
// The frame rate of a cut: the largest source rate rounded, held within 30 to 60; 30 for none.
int frameRate(const QList<CutSource>& sources);

// Builds the clips (over `sources`) and the extras (with their loaded `media`, by url) into
// a composition. `muted` drops only the clips' own sound. Fails only for a clip whose source
// index is outside `sources`.
Result<CutBuild, CutError> build(const QList<CutSource>& sources, const QList<CutClip>& clips,
    const QList<CutExtra>& extras = {}, const QHash<QString, CutMedia>& media = {}, bool muted = false);

using Progress = std::function<void(double)>;
// Renders `build` with its photos into an MP4 at `path` (a name that does not exist, or an
// empty file reserved for this export by outputURL or the caller). Blocks: call off the main
// thread. `progress` gets 0 to 1 at most every 0.1 s on the exporting thread, never after the
// return. On failure or cancel the file at `path` is deleted, and nothing else.
Result<bool, CutError> exportNow(
    const CutBuild& build, const QString& path, const Progress& progress, std::stop_token cancel = {});
// The same on a worker thread.
QCoro::Task<Result<bool, CutError>> exportVideo(
    CutBuild build, QString path, Progress progress, std::stop_token cancel = {});

// The tracks of recording segments played one after the other: one picture track and as
// many sound tracks as the segments have, each segment starting where the one before ended.
// Nothing when the segments do not all have the same number of sound tracks (a track missing
// from one segment cannot be copied as silence; the caller re-encodes instead).
std::optional<QList<RemuxTrack>> joinedTracks(const QList<CutSource>& segments);
// Copies `tracks` into an MP4 at `path` without re-encoding, every track kept (a name that
// does not exist, or an empty reserved file). Fails, deleting that file and nothing else,
// when the tracks' formats differ (MediaRemuxer::tracksMatch tells beforehand) or a file
// cannot be read. Blocks: call off the main thread.
Result<bool, CutError> exportKeepingTracks(const QList<RemuxTrack>& tracks, const QString& path);
// The same on a worker thread.
QCoro::Task<Result<bool, CutError>> exportKeepingTracksLater(QList<RemuxTrack> tracks, QString path);

// The file for an edited copy of `source`: "name (монтаж).mp4" beside it, else
// "name (монтаж 2).mp4", … The name is reserved by a hidden empty file beside it
// (reservationOf), created exclusively, so two exports never pick the same name and an export
// that never finishes (the program killed halfway) leaves no empty file under the visible
// name. A name counts as taken when the file or its reservation exists; an existing file is
// never returned nor touched. When the folder cannot take a file, the free candidate comes
// back unreserved and the export then reports why.
QString outputURL(const QString& source);
// The hidden file that reserves `output` and that the export writes into: "." + its name.
QString reservationOf(const QString& output);
// Gives the finished export in `output`'s reservation a visible name, never replacing a file:
// `output` itself, or, when a file took that name while the export was written, the next free
// name after it by outputURL's rule for `source` (a name counts as taken when the file or its
// reservation exists). The name given; when none could be given, the Russian reason, and the
// finished file stays in the reservation.
Result<QString> publish(const QString& source, const QString& output);

} // namespace VideoCut
