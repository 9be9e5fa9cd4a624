// The editor's output jobs: saving the project as a video or a GIF, and sharing it by link.
#include "app/controls/ProgressBar.h"
#include "app/controls/Toast.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "cloud/Cloud.h"
#include "editor/VideoEditor.h"
#include "platform/media/PlayerControl.h"
#include "video/VideoCut.h"
#include "video/VideoGIF.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

const QString renderStep = QStringLiteral("Собираю ролик…");
const QString gifStep = QStringLiteral("Собираю GIF…");
const QString uploadStep = QStringLiteral("Загружаю в Quobix…");

bool signedIn()
{
    return !Cloud::shared().defaults.string(PrefKey::email).isEmpty();
}

} // namespace

bool VideoEditor::startJob(std::optional<CutProject> writes)
{
    if (m_busy || m_clips.isEmpty())
        return false;
    ++m_jobSerial;
    m_jobStop = std::stop_source();
    m_player->pause();
    setBusy(true, std::move(writes));
    return true;
}

void VideoEditor::beginProgress(const QString& step)
{
    m_bar->setProgress(0);
    m_bar->show();
    m_bar->updateGeometry();
    setStatus(step);
}

void VideoEditor::showJobProgress(quint64 job, const QString& step, double progress)
{
    // A value that arrives after its job ended (or from an older job) never replaces the
    // closing text.
    if (!m_busy || job != m_jobSerial)
        return;
    m_bar->setProgress(progress > 0 ? std::min(progress, 1.0) : 0.0);
    m_bar->updateGeometry();
    setStatus(progressText(step, progress));
}

QString VideoEditor::progressText(const QString& step, double progress)
{
    const double share = progress > 0 ? std::min(progress, 1.0) : 0.0; // NaN counts as 0
    return step + QLatin1Char(' ') + QString::number(int(std::floor(share * 100))) + QLatin1Char('%');
}

std::function<void(double)> VideoEditor::progressFor(const QString& step)
{
    const QPointer<VideoEditor> self(this);
    const quint64 job = m_jobSerial;
    return [self, job, step](double progress) {
        QMetaObject::invokeMethod(
            qApp,
            [self, job, step, progress] {
                if (self)
                    self->showJobProgress(job, step, progress);
            },
            Qt::QueuedConnection);
    };
}

void VideoEditor::endJob(const QString& text)
{
    m_bar->hide();
    setStatus(text);
    setBusy(false);
    if (!m_open)
        Toast::show(text);
}

// WORKAROUND: QCoro 0.8 moves from an lvalue given to co_return that is not exactly the task's
// type (its return_value(U&&) moves a forwarding reference), so answers are built in place; and
// g++ 12 may destroy the temporaries of a call inside a co_await expression twice, so every
// awaited task is made in a statement of its own.
QCoro::Task<Result<QString, CutError>> VideoEditor::render()
{
    if (m_sources.isEmpty())
        co_return CutError::noVideo();
    if (isUnchanged())
        co_return Result<QString, CutError>(m_sources.first().url);
    const CutProject current = project();
    if (m_exported && m_exported->first == current && QFileInfo::exists(m_exported->second))
        co_return Result<QString, CutError>(m_exported->second);
    Result<CutBuild, CutError> built = VideoCut::build(m_sources, m_clips, m_extras, m_media, m_muted);
    if (!built.ok())
        co_return built.error();
    const QString source = m_sources.first().url;
    const QString target = VideoCut::outputURL(source);
    beginProgress(renderStep);
    const QPointer<VideoEditor> self(this);
    // Written under the hidden reservation and named only once whole, so an export cut short
    // (even by the program's end) leaves no empty or broken file under the visible name.
    QCoro::Task<Result<bool, CutError>> exporting = VideoCut::exportVideo(
        std::move(built).value(), VideoCut::reservationOf(target), progressFor(renderStep), m_jobStop.get_token());
    const Result<bool, CutError> written = co_await std::move(exporting);
    if (!written.ok()) {
        // An export that failed before it took its file leaves the reservation empty.
        if (QFileInfo(VideoCut::reservationOf(target)).size() == 0)
            QFile::remove(VideoCut::reservationOf(target));
        co_return written.error();
    }
    // The finished file is never thrown away for its name: it takes the next free one, or
    // stays hidden where the message says.
    const Result<QString> named = VideoCut::publish(source, target);
    if (!named.ok())
        co_return CutError::unnamed(named.error().message, VideoCut::reservationOf(target));
    if (self)
        self->m_exported = std::make_pair(current, named.value());
    co_return Result<QString, CutError>(named.value());
}

void VideoEditor::save()
{
    runSave();
}

QCoro::Task<> VideoEditor::runSave()
{
    if (!startJob(project()))
        co_return;
    const QPointer<VideoEditor> self(this);
    QCoro::Task<Result<QString, CutError>> rendering = render();
    const Result<QString, CutError> file = co_await std::move(rendering);
    if (!self)
        co_return;
    if (!file.ok()) {
        endJob(file.error().message());
        co_return;
    }
    endJob(isUnchanged() ? QStringLiteral("Правок нет — файл на месте")
                         : QStringLiteral("Сохранено: ") + QFileInfo(file.value()).fileName());
    reveal({file.value()});
}

void VideoEditor::saveGIF()
{
    if (m_sources.isEmpty())
        return;
    runGif();
}

QCoro::Task<> VideoEditor::runGif()
{
    if (!startJob())
        co_return;
    const QPointer<VideoEditor> self(this);
    const QString target = VideoGIF::outputURL(m_sources.first().url);
    beginProgress(gifStep);
    // The reveal outlives the editor: the file is shown even when the editor went meanwhile.
    const std::function<void(const QStringList&)> show = reveal;
    QCoro::Task<Result<bool, VideoGIF::Failure>> exporting
        = VideoGIF::exportGif(m_sources, m_clips, target, progressFor(gifStep), m_jobStop.get_token());
    const Result<bool, VideoGIF::Failure> written = co_await std::move(exporting);
    if (!written.ok()) {
        if (self)
            self->endJob(written.error().message());
        co_return;
    }
    if (self)
        self->endJob(QStringLiteral("Сохранено: ") + QFileInfo(target).fileName());
    if (show)
        show({target});
}

void VideoEditor::getLink()
{
    if (!signedIn()) {
        if (signIn) {
            const QPointer<VideoEditor> self(this);
            signIn([self] {
                if (self)
                    self->getLink();
            });
        }
        return;
    }
    runLink();
}

QCoro::Task<> VideoEditor::runLink()
{
    if (!startJob(project()))
        co_return;
    const double durationSec = duration();
    const QPointer<VideoEditor> self(this);
    QCoro::Task<Result<QString, CutError>> rendering = render();
    const Result<QString, CutError> file = co_await std::move(rendering);
    if (!self)
        co_return;
    if (!file.ok()) {
        endJob(file.error().message());
        co_return;
    }
    beginProgress(uploadStep);
    QCoro::Task<CloudResult<QUrl>> uploading
        = Cloud::shared().uploadVideo(file.value(), durationSec, progressFor(uploadStep));
    const CloudResult<QUrl> link = co_await std::move(uploading);
    if (!self)
        co_return;
    if (!link.ok()) {
        // The rendered file stays where it was written.
        endJob(link.error().message());
        co_return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(link.value().toString(QUrl::FullyEncoded));
    endJob(QStringLiteral("Ссылка на ролик скопирована"));
}
