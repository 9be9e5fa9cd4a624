#include "video/CutSource.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <cmath>

Result<CutSource, CutError> CutSource::load(const QString& path)
{
    Result<MediaSourceInfo, MediaError> opened = MediaSource::open(path);
    if (!opened.ok())
        return CutError::unreadable(opened.error().reason);
    const MediaSourceInfo& info = opened.value();
    if (!info.video)
        return CutError::noVideo();
    const MediaVideoStream& video = *info.video;
    const double duration = video.endSec - video.startSec;
    if (!(duration > 0))
        return CutError::noVideo();
    CutSource source;
    source.url = path;
    source.video = video;
    source.audio = info.audio;
    source.start = video.startSec;
    source.end = video.endSec;
    source.rotation = video.rotation;
    source.size = video.size;
    source.fps = video.fps;
    return source;
}

namespace {

QCoro::Task<Result<CutSource, CutError>> finished(QFuture<Result<CutSource, CutError>> job)
{
    co_return co_await job;
}

} // namespace

QCoro::Task<Result<CutSource, CutError>> CutSource::loadLater(QString path)
{
    return finished(QtConcurrent::run([path] { return load(path); }));
}
