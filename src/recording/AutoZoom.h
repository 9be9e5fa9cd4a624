#pragma once

#include "app/base/Result.h"
#include "platform/media/MediaError.h"
#include "recording/CursorLog.h"

#include <QSize>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <stop_token>

// The automatic zoom pass over finished recordings, and the hidden temporary files that every
// pass rewriting a recording shares: ".<UUID>.mp4" beside the file it replaces, created
// exclusively, moved into place only when complete, deleted on failure.
namespace AutoZoom {

// The share done, 0 to 1; on the main thread.
using Progress = std::function<void(double)>;

// The largest zoom factor the user chose ("rec.zoomLevel" is ten times it), at least 1.2.
// Main thread.
double level();

// A fresh hidden temporary name in the folder of `path`.
QString temporaryPath(const QString& path);

// Zooms the recording at `path` towards the clicks of `log` (`duration`: the recorded seconds),
// at the log's output size (else the picture's own). The work runs off the main thread and
// `cancel` stops it. On success the value tells whether the file was replaced: false when
// nothing zooms and the size stays, or the file has no picture. On failure or cancel the
// recording is untouched and no temporary file stays; the reason is a short Russian phrase.
// Call and await on the main thread (the preference is read when it starts).
QCoro::Task<Result<bool, MediaError>> apply(
    QString path, CursorLog log, double duration, Progress progress = {}, std::stop_token cancel = {});

// The same work, blocking, for any thread; `level` as level() gives it.
Result<bool, MediaError> applyNow(const QString& path, const CursorLog& log, double duration, double level,
    const std::function<void(double)>& progress = {}, std::stop_token cancel = {});

// Deletes the hidden temporary recordings (".<UUID>.mp4") that a pass interrupted by a crash
// or a power cut left at the top level of `folder`. Everything else stays; errors are
// ignored.
void cleanLeftovers(const QString& folder);
// The same for the recordings folder, every lesson folder in its "Уроки", where lesson parts
// are joined and zoomed as well, and `fallback`, where recordings go when the recordings
// folder cannot be made. Called once at launch, by the instance that owns the application's
// name, before anything else uses those folders.
void cleanRecordingsFolder(const QString& recordings, const QString& fallback);
// The same with the fallback of the recorder (RecSettings::fallbackFolder()).
void cleanRecordingsFolder(const QString& recordings);

} // namespace AutoZoom
