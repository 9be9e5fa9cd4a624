#include "recording/MicTrack.h"

#include "platform/FileReplace.h"
#include "platform/NewFile.h"
#include "platform/media/AudioFileWriter.h"
#include "platform/media/AudioTimeline.h"
#include "platform/media/MediaRemuxer.h"
#include "platform/media/MediaSource.h"
#include "recording/AudioMeter.h"
#include "recording/AutoZoom.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int kRateHz = 48000;
constexpr int kBitRate = 128000;

std::int64_t framesFor(std::int64_t us)
{
    const std::int64_t scaled = us * kRateHz;
    return scaled >= 0 ? (scaled + 500000) / 1000000 : -((-scaled + 500000) / 1000000);
}

} // namespace

QString MicTrack::fileFor(const QString& segmentFile)
{
    const QFileInfo info(segmentFile);
    return info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() + QStringLiteral(".mic.m4a");
}

std::unique_ptr<MicTrack> MicTrack::make(
    const QString& segmentFile, const std::optional<QString>& device, AudioMeter* meter, Opener open)
{
    std::unique_ptr<MicTrack> track(new MicTrack);
    track->path = fileFor(segmentFile);
    track->meter = meter ? meter : &AudioMeter::shared();
    // Never written over: a leftover of a crashed recording with this name stays as it is.
    if (NewFile::reserve(track->path).outcome != NewFile::Reservation::Outcome::created)
        return nullptr;
    auto writer = AudioFileWriter::open(
        track->path, AudioFileWriter::Format {kRateHz, 1, kBitRate, AudioFileWriter::Layout::fragmented});
    if (!writer.ok()) {
        QFile::remove(track->path);
        return nullptr;
    }
    track->writer = std::move(writer).value();
    track->primingFrames = track->writer->primingFrames();
    track->timeline = std::make_unique<AudioTimeline>(kRateHz, 1, 1);
    if (!open)
        open = [](const QString& source, AudioCapture::Format format, AudioCapture::Sink sink) {
            return AudioCapture::open(source, format, std::move(sink));
        };
    MicTrack* self = track.get();
    auto capture = open(device.value_or(QString()), AudioCapture::Format {kRateHz, 1},
        [self](const float* samples, int frames, std::int64_t firstUs) { self->add(samples, frames, firstUs); });
    if (!capture.ok()) {
        track->writer.reset();
        QFile::remove(track->path);
        return nullptr;
    }
    // The segment's pictures do not wait for the voice: the file is quiet until it flows.
    track->capture = std::move(capture).value();
    return track;
}

MicTrack::~MicTrack()
{
    {
        std::lock_guard lock(mutex);
        ended = true;
    }
    if (capture)
        capture->stop();
    std::lock_guard lock(mutex);
    if (writer)
        writer->finish();
}

void MicTrack::setFailureHandler(AudioCapture::Failed handler)
{
    if (capture)
        capture->setFailureHandler(std::move(handler));
}

void MicTrack::setOrigin(std::int64_t firstPictureUs)
{
    std::lock_guard lock(mutex);
    if (originUs || ended)
        return;
    originUs = firstPictureUs;
    // The encoder's priming plays first; the samples start that much after the picture.
    timeline->start(firstPictureUs + primingFrames * 1000000 / kRateHz);
}

void MicTrack::endAt(std::int64_t lastMomentUs)
{
    std::lock_guard lock(mutex);
    if (!endUs)
        endUs = lastMomentUs;
}

void MicTrack::add(const float* samples, int frames, std::int64_t firstSampleUs)
{
    if (frames <= 0)
        return;
    {
        std::lock_guard lock(mutex);
        if (ended)
            return;
    }
    // The level is metered from the first sample on, outside the lock: the meter has its own.
    meter->feed(AudioMeter::Format {true, 32},
        QByteArrayView(reinterpret_cast<const char*>(samples), qsizetype(frames) * qsizetype(sizeof(float))));
    std::lock_guard lock(mutex);
    if (ended || !originUs)
        return;
    if (endUs)
        frames = int(std::clamp<std::int64_t>(framesFor(*endUs - firstSampleUs), 0, frames));
    const std::int64_t startUs = *originUs + primingFrames * 1000000 / kRateHz;
    const std::int64_t end = framesFor(firstSampleUs - startUs) + frames;
    if (frames <= 0 || end <= 0)
        return; // wholly before the first picture, or after the last
    timeline->add(0, samples, frames, firstSampleUs);
    deliveredFrames = std::max(deliveredFrames, end);
    writing = true;
    pump(std::nullopt, false);
}

void MicTrack::pump(std::optional<std::int64_t> limitFrames, bool padLast)
{
    if (failed || !writer)
        return;
    const int block = writer->blockFrames();
    const std::int64_t until = limitFrames ? std::min(*limitFrames, deliveredFrames) : deliveredFrames;
    while (timeline->position() + (padLast ? 0 : block) <= until && timeline->position() < until) {
        std::optional<std::vector<float>> samples = timeline->take(block);
        if (!samples) {
            if (!padLast)
                return;
            samples = timeline->takeAnyway(block);
        }
        if (!writer->write(samples->data(), block).ok()) {
            failed = true;
            return;
        }
    }
}

std::optional<QString> MicTrack::finish(std::optional<std::int64_t> trackEndUs)
{
    {
        std::lock_guard lock(mutex);
        if (ended)
            return std::nullopt;
        ended = true;
    }
    if (capture)
        capture->stop();
    std::lock_guard lock(mutex);
    if (!writer)
        return std::nullopt;
    if (!writing) {
        // Nothing reached the file: no track, and no empty file left beside the recording.
        writer->finish();
        writer.reset();
        QFile::remove(path);
        return std::nullopt;
    }
    // A microphone that went away while recording leaves silence up to the end of the pictures,
    // so the track keeps the recording's length.
    if (capture && capture->hasFailed() && trackEndUs)
        deliveredFrames = std::max(deliveredFrames, framesFor(*trackEndUs) - primingFrames);
    pump(trackEndUs ? std::optional<std::int64_t>(framesFor(*trackEndUs) - primingFrames) : std::nullopt, true);
    const bool closed = writer->finish().ok();
    writer.reset();
    if (failed || !closed)
        return std::nullopt;
    return path;
}

Result<bool, MediaError> MicTrack::merge(const QString& recording, const QString& micFile, std::stop_token cancel)
{
    Result<MediaSourceInfo, MediaError> own = MediaSource::open(recording);
    if (!own.ok())
        return own.error();
    Result<MediaSourceInfo, MediaError> mic = MediaSource::open(micFile);
    if (!mic.ok())
        return mic.error();
    if (mic.value().audio.isEmpty())
        return MediaError::failed(QStringLiteral("в файле микрофона нет звука"));

    // Every stream keeps its own start, so the microphone stays lined up with the picture.
    QList<RemuxTrack> tracks;
    if (const auto& video = own.value().video)
        tracks.append(RemuxTrack {{RemuxPiece {recording, video->index, video->startSec}}});
    for (const MediaStream& sound : mic.value().audio)
        tracks.append(RemuxTrack {{RemuxPiece {micFile, sound.index, sound.startSec}}});
    for (const MediaStream& sound : own.value().audio)
        tracks.append(RemuxTrack {{RemuxPiece {recording, sound.index, sound.startSec}}});

    const QString temporary = AutoZoom::temporaryPath(recording);
    const NewFile::Reservation reserved = NewFile::reserve(temporary);
    if (reserved.outcome != NewFile::Reservation::Outcome::created)
        return MediaError::failed(reserved.outcome == NewFile::Reservation::Outcome::exists
                ? QStringLiteral("имя временного файла занято")
                : reserved.reason);
    Result<bool, MediaError> written = MediaRemuxer::write(tracks, temporary, cancel);
    if (!written.ok()) {
        QFile::remove(temporary);
        return written.error();
    }
    if (const std::optional<QString> refused = FileReplace::replace(temporary, recording)) {
        QFile::remove(temporary);
        return MediaError::failed(*refused);
    }
    QFile::remove(micFile);
    return true;
}
