#include "app/controls/Toast.h"
#include "editor/CutTimeline.h"
#include "editor/VideoEditor.h"
#include "platform/media/PlayerControl.h"
#include "platform/media/Thumbnails.h"
#include "video/VideoCut.h"
#include "video/Waveform.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

CutClip wholeClip(int source, const CutSource& loaded)
{
    return CutClip {source, loaded.start, loaded.end, 0};
}

QCoro::Task<> readWave(QPointer<VideoEditor> editor, quint64 serial, const quint64* current, QString file,
    QList<MediaStream> tracks, std::function<void(std::vector<float>)> done)
{
    std::vector<float> peaks = co_await Waveform::load(file, tracks);
    if (editor && *current == serial)
        done(std::move(peaks));
}

} // namespace

void VideoEditor::told(bool loaded, const QString& file, const QString& why)
{
    if (onLoaded)
        onLoaded(loaded);
    Q_EMIT loadEnded(file, loaded, why);
}

void VideoEditor::resetForNewProject(const QString& title)
{
    if (m_loading) {
        // The loader of the project being replaced is overtaken.
        m_loading = false;
        told(false, m_loadingFile);
    }
    // A job's export or upload of the old project stops.
    m_jobStop.request_stop();
    m_jobStop = std::stop_source();
    ++m_openSerial;
    stopThumbs();
    closeWindow();
    m_sources.clear();
    m_clips.clear();
    m_extras.clear();
    m_media.clear();
    m_selected.reset();
    m_selectedExtra.reset();
    m_undoStack.clear();
    m_redoStack.clear();
    m_editStart.reset();
    m_exported.reset();
    m_pendingAdds.clear();
    m_muted = false;
    m_playhead = 0;
    m_timeline->reset();
    m_zoomSlider->blockSignals(true);
    m_zoomSlider->setValue(0);
    m_zoomSlider->blockSignals(false);
    buildWindow(title);
}

void VideoEditor::open(const QString& file)
{
    open(QStringList {file}, QFileInfo(file).completeBaseName(), Replace::ask);
}

void VideoEditor::open(const QString& file, Replace replace)
{
    open(QStringList {file}, QFileInfo(file).completeBaseName(), replace);
}

void VideoEditor::open(const QStringList& files, const QString& title)
{
    open(files, title, Replace::ask);
}

void VideoEditor::open(const QStringList& files, const QString& title, Replace replace)
{
    if (files.isEmpty())
        return;
    if (replace == Replace::ask && m_open && !mayDropEdits()) {
        told(false);
        return;
    }
    const bool single = files.size() == 1;
    resetForNewProject(single ? QFileInfo(files.first()).completeBaseName() : title);
    setStatus(single ? QStringLiteral("Открываю видео…") : QStringLiteral("Собираю урок…"));
    m_loading = true;
    m_loadingFile = files.first();
    auto run = std::make_shared<OpenRun>();
    run->editor = this;
    run->serial = m_openSerial;
    run->files = files;
    OpenRun::step(run, 0);
}

// The files of one open load one after another; every one is tried.
void VideoEditor::OpenRun::step(const std::shared_ptr<OpenRun>& run, int index)
{
    if (!run->editor)
        return;
    if (index == run->files.size()) {
        if (run->editor->m_openSerial == run->serial)
            run->editor->finishOpen(run->serial, run->loaded, int(run->files.size()));
        return;
    }
    run->editor->m_load(run->files[index], [run, index](Result<CutSource, CutError> result) {
        if (result.ok())
            run->loaded.append(std::move(result).value());
        step(run, index + 1);
    });
}

void VideoEditor::finishOpen(quint64 serial, QList<CutSource> loaded, int asked)
{
    if (serial != m_openSerial || !m_loading)
        return;
    m_loading = false;
    if (loaded.isEmpty()) {
        Toast::show(
            asked == 1 ? QStringLiteral("Не удалось открыть видео") : QStringLiteral("Не удалось открыть части урока"));
        stopThumbs();
        closeWindow();
        told(false, m_loadingFile, QStringLiteral("Не удалось открыть видео"));
        return;
    }
    m_sources = loaded;
    m_clips.clear();
    for (int i = 0; i < m_sources.size(); ++i) {
        m_clips.append(wholeClip(i, m_sources[i]));
        m_timeline->spans.append({m_sources[i].start, m_sources[i].end});
        m_timeline->sources.append(m_sources[i].url);
        m_timeline->thumbs.append(QList<QImage>());
    }
    rebuild();
    setStatus(
        loaded.size() < asked ? QStringLiteral("Открылось частей: %1 из %2").arg(loaded.size()).arg(asked) : QString());
    for (int i = 0; i < m_sources.size(); ++i) {
        loadThumbs(i);
        loadWave(m_sources[i].url, m_sources[i].audio);
    }
    told(true, m_loadingFile);
    flushPendingAdds();
}

void VideoEditor::add(const QString& file)
{
    if (!m_open || m_sources.isEmpty()) {
        open(file, Replace::confirmed);
        return;
    }
    bringToFront();
    setStatus(QStringLiteral("Добавляю запись…"));
    const QPointer<VideoEditor> self(this);
    // Not tied to the current open: several appends may run, each landing in whatever project
    // is open when it finishes.
    m_load(file, [self, file](Result<CutSource, CutError> result) {
        if (!self)
            return;
        if (!result.ok()) {
            const QString why = QStringLiteral("Не удалось добавить запись: ") + result.error().message();
            self->setStatus(why);
            self->told(false, file, why);
            return;
        }
        if (!self->m_open || self->m_sources.isEmpty()) {
            self->told(false, file);
            return;
        }
        if (self->isDragging() || self->m_loading) {
            // The project never changes under a drag; this lands when the drag ends.
            self->m_pendingAdds.append({file, std::move(result).value()});
            return;
        }
        self->applyAdd(file, result.value());
    });
}

void VideoEditor::applyAdd(const QString& file, const CutSource& source)
{
    const int index = int(m_sources.size());
    m_sources.append(source);
    m_timeline->spans.append({source.start, source.end});
    m_timeline->sources.append(file);
    m_timeline->thumbs.append(QList<QImage>());
    m_playhead = duration();
    QList<CutClip> clips = m_clips;
    clips.append(wholeClip(index, source));
    apply(clips, int(m_clips.size()));
    m_timeline->reveal();
    setStatus(QStringLiteral("Запись добавлена в конец проекта"));
    loadThumbs(index);
    loadWave(source.url, source.audio);
    told(true, file);
}

void VideoEditor::flushPendingAdds()
{
    if (isDragging() || m_loading)
        return;
    const QList<std::pair<QString, CutSource>> pending = std::exchange(m_pendingAdds, {});
    for (const auto& [file, source] : pending) {
        if (m_open && !m_sources.isEmpty())
            applyAdd(file, source);
        else
            told(false, file);
    }
}

int VideoEditor::thumbnailCount(double seconds)
{
    return std::clamp(int(std::floor(seconds)), 24, 160);
}

void VideoEditor::loadThumbs(int source)
{
    if (source < 0 || source >= m_sources.size() || source >= m_timeline->thumbs.size())
        return;
    const CutSource& s = m_sources[source];
    const double length = s.end - s.start;
    const int count = thumbnailCount(length);
    m_timeline->thumbs[source] = QList<QImage>(count);
    const double step = length / count;
    QList<double> times;
    for (int k = 0; k < count; ++k)
        times.append(s.start + (k + 0.5) * step);
    const QPointer<VideoEditor> self(this);
    const quint64 serial = m_thumbSerial;
    m_thumbRequests.append(Thumbnails::request(
        {s.url, s.video.index, s.rotation, s.size}, times, this, [self, serial, source](int k, const QImage& image) {
            if (!self || self->m_thumbSerial != serial || source >= self->m_timeline->thumbs.size())
                return;
            QList<QImage>& row = self->m_timeline->thumbs[source];
            if (k < row.size()) {
                row[k] = image;
                self->m_timeline->update();
            }
        }));
}

void VideoEditor::loadWave(const QString& file, const QList<MediaStream>& tracks)
{
    if (m_timeline->waves().contains(file))
        return;
    const QPointer<VideoEditor> self(this);
    readWave(self, m_thumbSerial, &m_thumbSerial, file, tracks, [self, file](std::vector<float> peaks) {
        if (self && !peaks.empty())
            self->m_timeline->setWave(file, std::move(peaks));
    });
}

void VideoEditor::stopThumbs()
{
    for (const std::shared_ptr<Thumbnails::Request>& request : m_thumbRequests)
        request->cancel();
    m_thumbRequests.clear();
    ++m_thumbSerial;
}
