// Joining a recording's segments into its base file. The recording is never lost on the way:
// the joined file is written hidden beside the base, checked, moved over the base in one
// step, and only then are the segments that went into it deleted. Whatever fails before that
// leaves every segment where it was, under its own name; a segment that cannot be read is
// never deleted, and a base that cannot be read is never written over.
#include "recording/Recorder.h"

#include "platform/FileReplace.h"
#include "platform/NewFile.h"
#include "recording/AutoZoom.h"
#include "video/VideoCut.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <cmath>

namespace {

QString noFrames()
{
    return RecordError::failed(QStringLiteral("в записи нет кадров")).description();
}

QString keptSegments(const QString& why)
{
    return RecordError::failed(QStringLiteral("части не соединились (%1), они остались в папке записи").arg(why))
        .description();
}

QFuture<Result<CutSource, CutError>> loadLater(QString path)
{
    return QtConcurrent::run([path] { return CutSource::load(path); });
}

// The joined file plays and is as long as the loaded segments together (within two frames).
bool looksWhole(const QString& path, double expectedSec)
{
    const Result<CutSource, CutError> joined = CutSource::load(path);
    if (!joined.ok())
        return false;
    const double slack = 2.0 / std::max(joined.value().fps, 1.0f) + 0.05;
    return std::abs((joined.value().end - joined.value().start) - expectedSec) <= slack;
}

QFuture<bool> checkLater(QString path, double expectedSec)
{
    return QtConcurrent::run([path, expectedSec] { return looksWhole(path, expectedSec); });
}

} // namespace

QCoro::Task<Result<JoinedRecording>> Recorder::join(QStringList parts, QString into)
{
    if (parts.isEmpty())
        co_return Failure {noFrames()};
    if (parts.size() == 1)
        co_return JoinedRecording {parts.first(), {}};

    QList<CutSource> sources;
    QStringList unreadable;
    bool baseReads = true;
    for (const QString& part : parts) {
        QFuture<Result<CutSource, CutError>> loading = loadLater(part);
        Result<CutSource, CutError> loaded = co_await loading;
        if (loaded.ok())
            sources.append(loaded.value());
        else if (part == parts.first())
            baseReads = false;
        else
            unreadable.append(part);
    }
    if (sources.isEmpty())
        co_return Failure {noFrames()};
    // The joined recording takes the base's place: a base that cannot be read is kept as it
    // is, and so is everything else.
    if (!baseReads)
        co_return Failure {keptSegments(QStringLiteral("первая часть не читается"))};
    if (sources.size() == 1)
        co_return JoinedRecording {sources.first().url, unreadable};

    QList<CutClip> clips;
    double total = 0;
    for (int i = 0; i < sources.size(); ++i) {
        clips.append(CutClip {i, sources[i].start, sources[i].end, 0});
        total += sources[i].end - sources[i].start;
    }
    const Result<CutBuild, CutError> built = VideoCut::build(sources, clips);
    if (!built.ok())
        co_return Failure {keptSegments(built.error().message())};

    // The same hidden name every rewriting pass uses, so a leftover of a crash is recognised
    // and cleaned at launch; created exclusively.
    const QString hidden = AutoZoom::temporaryPath(into);
    const NewFile::Reservation reserved = NewFile::reserve(hidden);
    if (reserved.outcome != NewFile::Reservation::Outcome::created)
        co_return Failure {keptSegments(reserved.outcome == NewFile::Reservation::Outcome::exists
                ? QStringLiteral("имя временного файла занято")
                : reserved.reason)};
    bool exported = false;
    QString why;
    // Segments of one recording share their codec set-up: their packets are copied one after
    // the other, every track at once. Only segments that differ (another picture size, a
    // sound track in some of them) are encoded anew.
    // The copy itself checks that the segments match (and writes nothing when they do not).
    if (const auto tracks = VideoCut::joinedTracks(sources)) {
        QCoro::Task<Result<bool, CutError>> copying = VideoCut::exportKeepingTracksLater(*tracks, hidden);
        const Result<bool, CutError> copied = co_await copying;
        exported = copied.ok();
        if (!exported) {
            // The hidden name is reserved again for the encoding pass below.
            QFile::remove(hidden);
            if (NewFile::reserve(hidden).outcome != NewFile::Reservation::Outcome::created)
                co_return Failure {keptSegments(copied.error().message())};
        }
    }
    if (!exported) {
        QCoro::Task<Result<bool, CutError>> encoding = VideoCut::exportVideo(built.value(), hidden, [](double) {});
        const Result<bool, CutError> encoded = co_await encoding;
        exported = encoded.ok();
        if (!encoded.ok())
            why = encoded.error().message();
    }
    if (!exported) {
        QFile::remove(hidden);
        co_return Failure {keptSegments(why)};
    }
    QFuture<bool> checking = checkLater(hidden, total);
    if (!co_await checking) {
        QFile::remove(hidden);
        co_return Failure {keptSegments(QStringLiteral("соединённая запись неполна"))};
    }
    // Replacing and removing big files frees their blocks, which takes a while: off the main
    // thread.
    QStringList joined;
    for (const CutSource& source : sources)
        joined.append(source.url);
    QFuture<std::optional<QString>> replacing = QtConcurrent::run([hidden, into, joined] {
        if (const std::optional<QString> failed = FileReplace::replace(hidden, into)) {
            QFile::remove(hidden);
            return failed;
        }
        // The base file is now the whole recording; the other segments that went into it go.
        for (const QString& part : joined) {
            if (part != into)
                QFile::remove(part);
        }
        return std::optional<QString>();
    });
    if (const std::optional<QString> failed = co_await replacing)
        co_return Failure {keptSegments(*failed)};
    co_return JoinedRecording {into, unreadable};
}
