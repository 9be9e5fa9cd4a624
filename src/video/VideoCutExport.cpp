#include "video/VideoCut.h"

#include "platform/BackgroundWork.h"
#include "platform/NewFile.h"
#include "platform/media/MediaExporter.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

namespace VideoCut {

Result<bool, CutError> exportNow(
    const CutBuild& build, const QString& path, const Progress& progress, std::stop_token cancel)
{
    Result<bool, MediaError> written = MediaExporter::write(build.composition, path, progress, cancel);
    if (written.ok())
        return true;
    if (written.error().isCancelled())
        return CutError::cancelled();
    return CutError::exportFailed(written.error().reason);
}

namespace {

QCoro::Task<Result<bool, CutError>> finished(QFuture<Result<bool, CutError>> job)
{
    co_return co_await job;
}

} // namespace

// WORKAROUND: g++ 12 destroys a coroutine's by-value std::function parameter twice when the
// caller passes a temporary lambda; so the arguments go to a plain function and only the
// future crosses into a coroutine.
QCoro::Task<Result<bool, CutError>> exportVideo(CutBuild build, QString path, Progress progress, std::stop_token cancel)
{
    return finished(BackgroundWork::run([build = std::move(build), path, progress = std::move(progress), cancel] {
        return exportNow(build, path, progress, cancel);
    }));
}

std::optional<QList<RemuxTrack>> joinedTracks(const QList<CutSource>& segments)
{
    if (segments.isEmpty())
        return QList<RemuxTrack> {};
    const qsizetype soundTracks = segments.first().audio.size();
    QList<RemuxTrack> tracks(1 + soundTracks);
    double at = 0;
    for (const CutSource& segment : segments) {
        if (segment.audio.size() != soundTracks)
            return std::nullopt;
        tracks[0].pieces.append(RemuxPiece {segment.url, segment.video.index, at});
        // Sound keeps its offset from the picture inside the segment.
        for (qsizetype k = 0; k < soundTracks; ++k)
            tracks[1 + k].pieces.append(
                RemuxPiece {segment.url, segment.audio[k].index, at + segment.audio[k].startSec - segment.start});
        at += segment.end - segment.start;
    }
    return tracks;
}

Result<bool, CutError> exportKeepingTracks(const QList<RemuxTrack>& tracks, const QString& path)
{
    const Result<bool, MediaError> written = MediaRemuxer::write(tracks, path);
    if (written.ok())
        return true;
    return CutError::exportFailed(written.error().reason);
}

QCoro::Task<Result<bool, CutError>> exportKeepingTracksLater(QList<RemuxTrack> tracks, QString path)
{
    return finished(QtConcurrent::run([tracks, path] { return exportKeepingTracks(tracks, path); }));
}

QString reservationOf(const QString& output)
{
    const QFileInfo info(output);
    return info.dir().filePath(QStringLiteral(".") + info.fileName());
}

namespace {

// A folder that keeps answering "exists" for every name is broken; stop somewhere.
constexpr int lastNumber = 100000;

// Name `number` of the edited copies of `source`: "name (монтаж).mp4" is the first.
QString editedName(const QString& source, int number)
{
    const QFileInfo info(source);
    const QString name = info.completeBaseName();
    return info.dir().filePath(
        number == 1 ? name + QStringLiteral(" (монтаж).mp4") : name + QStringLiteral(" (монтаж %1).mp4").arg(number));
}

bool taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString outputURL(const QString& source)
{
    for (int number = 1; number <= lastNumber; ++number) {
        const QString candidate = editedName(source, number);
        if (taken(candidate))
            continue;
        const NewFile::Reservation reservation = NewFile::reserve(reservationOf(candidate));
        if (reservation.outcome == NewFile::Reservation::Outcome::created)
            return candidate;
        if (reservation.outcome == NewFile::Reservation::Outcome::failed)
            return candidate;
    }
    return editedName(source, 1);
}

Result<QString> publish(const QString& source, const QString& output)
{
    const QString finished = reservationOf(output);
    std::optional<QString> refused = NewFile::moveToNew(finished, output);
    if (!refused)
        return output;
    if (!taken(output))
        return Failure {*refused};
    // Someone else's file holds the name: the next free one after it.
    int number = 1;
    while (number <= lastNumber && editedName(source, number) != output)
        ++number;
    for (number = number > lastNumber ? 1 : number + 1; number <= lastNumber; ++number) {
        const QString candidate = editedName(source, number);
        if (taken(candidate) || taken(reservationOf(candidate)))
            continue;
        refused = NewFile::moveToNew(finished, candidate);
        if (!refused)
            return candidate;
        // Taken between the look and the move: on to the next one; anything else ends here.
        if (!taken(candidate))
            return Failure {*refused};
    }
    return Failure {*refused};
}

} // namespace VideoCut
