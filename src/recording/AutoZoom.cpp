#include "recording/AutoZoom.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "platform/media/MediaSource.h"
#include "platform/media/VideoRewriter.h"
#include "recording/ZoomPlan.h"
#include "recording/ZoomSampler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>
#include <QtConcurrent>

#include <qcorofuture.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Sides of an H.264 4:2:0 picture are even.
QSize evenSize(QSize size)
{
    return {std::max(2, size.width() & ~1), std::max(2, size.height() & ~1)};
}

void drawZoomed(
    const ZoomPlan& plan, double seconds, const VideoRewriter::Picture& source, const YuvPlanes& target, QSize size)
{
    const QRectF crop = plan.crop(seconds, QSizeF(source.size));
    for (int p = 0; p < 3; ++p) {
        // The chroma planes hold half as many samples each way.
        const int shift = p == 0 ? 0 : 1;
        const ZoomSampler::SourcePlane from {source.data[p], source.stride[p], (source.size.width() + shift) >> shift,
            (source.size.height() + shift) >> shift};
        const ZoomSampler::Plane to {target.data[p], target.stride[p], size.width() >> shift, size.height() >> shift};
        const double k = p == 0 ? 1.0 : 0.5;
        ZoomSampler::scale(from, QRectF(crop.left() * k, crop.top() * k, crop.width() * k, crop.height() * k), to);
    }
}

} // namespace

namespace AutoZoom {

double level()
{
    return std::max(double(PrefStore::shared().intValue(PrefKey::recZoomLevel)) / 10.0, 1.2);
}

QString temporaryPath(const QString& path)
{
    return QFileInfo(path).dir().filePath(
        QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp4"));
}

Result<bool, MediaError> applyNow(const QString& path, const CursorLog& log, double duration, double level,
    const std::function<void(double)>& progress, std::stop_token cancel)
{
    Result<MediaSourceInfo, MediaError> info = MediaSource::open(path);
    if (!info.ok())
        return info.error();
    if (!info.value().video)
        return false;
    const QSize natural = info.value().video->size;
    const QSize output = evenSize(log.output.value_or(natural));
    const ZoomPlan plan(log.clicks, duration, level);
    if (!plan.zooms() && std::abs(output.width() - natural.width()) < 2
        && std::abs(output.height() - natural.height()) < 2)
        return false;

    const QString temporary = temporaryPath(path);
    Result<bool, MediaError> written = VideoRewriter::write(
        path, temporary, output,
        [&plan, output](double seconds, const VideoRewriter::Picture& source, const YuvPlanes& target) {
            drawZoomed(plan, seconds, source, target, output);
        },
        progress, cancel);
    if (!written.ok())
        return written; // the rewriter deleted its file
    // One step that replaces the recording: a reader sees the old file or the new one.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        return MediaError::failed(QStringLiteral("не удалось заменить запись (%1)").arg(reason));
    }
    return true;
}

QCoro::Task<Result<bool, MediaError>> apply(
    QString path, CursorLog log, double duration, Progress progress, std::stop_token cancel)
{
    const double chosen = level();
    // Progress hops to the main thread through a guard object that lives as long as this task.
    auto guard = std::make_shared<QObject>();
    QPointer<QObject> target(guard.get());
    std::function<void(double)> report;
    if (progress) {
        report = [target, progress](double share) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [target, progress, share] {
                    if (target)
                        progress(share);
                },
                Qt::QueuedConnection);
        };
    }
    QFuture<Result<bool, MediaError>> job
        = QtConcurrent::run([path, log = std::move(log), duration, chosen, report, cancel] {
              return applyNow(path, log, duration, chosen, report, cancel);
          });
    Result<bool, MediaError> result = co_await job;
    co_return result;
}

void cleanLeftovers(const QString& folder)
{
    // Exactly the 8-4-4-4-12 hexadecimal form that the rewriting passes write; braces or
    // other spellings of a UUID are somebody else's files.
    static const QRegularExpression leftover(
        QStringLiteral("^\\.[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.mp4$"));
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (leftover.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
    }
}

void cleanRecordingsFolder(const QString& recordings, const QString& fallback)
{
    // The fallback holds recordings only: lessons always live in the recordings folder.
    if (!fallback.isEmpty() && QDir::cleanPath(fallback) != QDir::cleanPath(recordings))
        cleanLeftovers(fallback);
    if (recordings.isEmpty())
        return;
    cleanLeftovers(recordings);
    const QDir lessons(QDir(recordings).filePath(QStringLiteral("Уроки")));
    for (const QString& lesson : lessons.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        cleanLeftovers(lessons.filePath(lesson));
}

void cleanRecordingsFolder(const QString& recordings)
{
    cleanRecordingsFolder(recordings, RecSettings::fallbackFolder());
}

} // namespace AutoZoom
