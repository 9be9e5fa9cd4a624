#pragma once

#include "app/base/Result.h"
#include "video/CutClip.h"
#include "video/CutError.h"
#include "video/CutSource.h"

#include <QCoroTask>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

// A cut of at most two minutes as an endlessly looping GIF.
namespace VideoGIF {

constexpr double longestCutSec = 120;

struct Failure {
    enum class Kind {
        tooLong,   // the cut lasts more than two minutes; nothing was written
        failed,    // the GIF could not be made; nothing is left behind
        cancelled, // the caller cancelled; nothing is left behind
        build,     // the cut could not be built; `build` says why
    };
    Kind kind = Kind::failed;
    std::optional<CutError> build;

    QString message() const;
};

struct Settings {
    int fps = 15;       // "rec.gifFps"; below 1 counts as 1
    int maxWidth = 800; // "rec.gifWidth"
};

// How long each frame shows, in hundredths of a second: 100 / fps rounded, at least 2.
int delayCentis(int fps);
// Frames for a cut of `totalSec`: the whole part of total / delay, at least 1.
int frameCount(double totalSec, int delayCentis);
// The GIF's size: the canvas scaled to at most `maxWidth` wide, aspect kept.
QSize frameSize(const QSize& canvas, int maxWidth);

// "name.gif" beside `source`, else "name 2.gif", "name 3.gif", …, reserved by creating it
// empty and exclusively, so two exports never write the same file. When the folder cannot
// take a file, the free name comes back unreserved and the export reports the failure.
QString outputURL(const QString& source);

using Progress = std::function<void(double)>;
// Writes the clips over `sources` (their own sound is irrelevant: a GIF has none) into
// `path`, a name that does not exist or an empty file reserved by outputURL. Blocks: call
// off the main thread. On any failure, also tooLong and a build error, the file at `path`
// is deleted. Progress from 0 to 1 at most every 0.1 s on this thread, never after the return.
Result<bool, Failure> exportNow(const QList<CutSource>& sources, const QList<CutClip>& clips, const QString& path,
    const Settings& settings, const Progress& progress, std::stop_token cancel = {});
// Reads "rec.gifFps" and "rec.gifWidth" now (call on the main thread) and exports on a
// worker thread.
QCoro::Task<Result<bool, Failure>> exportGif(
    QList<CutSource> sources, QList<CutClip> clips, QString path, Progress progress, std::stop_token cancel = {});

} // namespace VideoGIF
