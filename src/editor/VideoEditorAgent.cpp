// What the AI assistant may do with the open project: the same edits, jobs and undo steps as
// the person at the window, refused with a ready sentence when the editor cannot serve them.
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "cloud/Cloud.h"
#include "editor/CutTimeline.h"
#include "editor/ProjectSpeech.h"
#include "editor/VideoEditor.h"
#include "platform/media/PlayerControl.h"
#include "video/Tidy.h"
#include "video/VideoCut.h"
#include "video/Waveform.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <qcorotimer.h>

#include <algorithm>
#include <set>

namespace {

const QString closedText = QStringLiteral("Редактор закрыт: откройте запись через open_recording");
const QString busyText = QStringLiteral("Редактор занят: идёт сборка или загрузка ролика");

// Agent waits for a file to load are bounded by this many pauses.
constexpr int openPauses = 240;
constexpr std::chrono::milliseconds pauseSlice {20};

QString standardPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

AgentError refusal(QString text)
{
    return AgentError {std::move(text)};
}

} // namespace

Result<std::monostate, AgentError> VideoEditor::agentReady() const
{
    if (!m_open || m_clips.isEmpty())
        return refusal(closedText);
    if (m_busy)
        return refusal(busyText);
    // The project never changes under the person's drag on the timeline.
    if (isDragging())
        return refusal(QStringLiteral("Редактор занят"));
    return std::monostate {};
}

// WORKAROUND: QCoro 0.8 stores a co_returned std::monostate as "no result yet" and moves from
// lvalues of another type than the task's; every answer is built as the full result type.
// WORKAROUND: g++ 12 may destroy the temporaries of a call made inside a co_await expression
// twice; every awaited task here is made in a statement of its own first.
QCoro::Task<Result<std::monostate, AgentError>> VideoEditor::agentOpen(QString file, bool append)
{
    const QString path = file.startsWith(QLatin1String("file:")) ? QUrl(file).toLocalFile() : file;
    if (path.isEmpty() || !QFileInfo::exists(path))
        co_return refusal(QStringLiteral("Нет такого файла: ") + path);
    if (m_busy)
        co_return refusal(busyText);
    const bool appending = append && m_open && !m_sources.isEmpty();
    const qsizetype sourcesBefore = m_sources.size();
    if (!appending && m_open && hasUnsavedEdits())
        co_return refusal(QStringLiteral(
            "В редакторе несохранённый монтаж. Спросите человека: сохранить его (export), выбросить (он закроет "
            "редактор сам) или добавить запись в этот проект (append: true)"));
    const QPointer<VideoEditor> self(this);
    const QString target = standardPath(path);
    // The load of this very file failing ends the wait at once, with its reason; watched from
    // before the load starts, since a loader may answer at once.
    std::optional<QString> failed;
    QObject watch;
    connect(this, &VideoEditor::loadEnded, &watch, [&](const QString& ended, bool didLoad, const QString& why) {
        if (!didLoad && !why.isEmpty() && standardPath(ended) == target && !failed)
            failed = appending ? why : QStringLiteral("Не удалось открыть видео");
    });
    if (appending)
        add(path);
    else
        open(path, Replace::confirmed);
    if (m_open)
        bringToFront();
    const auto loaded = [&] {
        const bool present = std::any_of(m_sources.cbegin(), m_sources.cend(),
            [&](const CutSource& source) { return standardPath(source.url) == target; });
        return present && (!appending || m_sources.size() > sourcesBefore);
    };
    for (int pauses = 0;;) {
        if (!self)
            co_return refusal(QStringLiteral("Не удалось открыть видео"));
        if (failed)
            co_return refusal(*failed);
        if (!m_open)
            co_return refusal(QStringLiteral("Не удалось открыть видео"));
        if (loaded())
            co_return Result<std::monostate, AgentError>(std::monostate {});
        // One pause, cut short when this file's load ends: it is slept in short slices, so a
        // failed load is answered at once and never waits out the whole bound.
        const QDeadlineTimer pauseEnds(agentOpenPause);
        while (!pauseEnds.hasExpired()) {
            co_await QCoro::sleepFor(std::min(pauseSlice, std::chrono::milliseconds(pauseEnds.remainingTime())));
            if (!self || failed || !m_open || loaded())
                break;
        }
        if (++pauses == openPauses && !failed)
            co_return refusal(QStringLiteral("Видео открывается слишком долго"));
    }
}

QJsonObject VideoEditor::agentProject() const
{
    if (!m_open || m_sources.isEmpty())
        return {{QStringLiteral("open"), false}, {QStringLiteral("hint"), closedText}};
    QJsonArray clips;
    double start = 0;
    for (int i = 0; i < m_clips.size(); ++i) {
        const CutClip& clip = m_clips[i];
        const QString file
            = clip.source >= 0 && clip.source < m_sources.size() ? m_sources[clip.source].url : QString();
        clips.append(
            QJsonObject {{QStringLiteral("index"), i}, {QStringLiteral("start"), ProjectSpeech::hundredths(start)},
                {QStringLiteral("end"), ProjectSpeech::hundredths(start + clip.length())},
                {QStringLiteral("file"), file}, {QStringLiteral("fileStart"), ProjectSpeech::hundredths(clip.start)},
                {QStringLiteral("fileEnd"), ProjectSpeech::hundredths(clip.end)}});
        start += clip.length();
    }
    return {{QStringLiteral("open"), true}, {QStringLiteral("duration"), ProjectSpeech::hundredths(start)},
        {QStringLiteral("playhead"), ProjectSpeech::hundredths(m_playhead)}, {QStringLiteral("clips"), clips},
        {QStringLiteral("overlays"), int(m_extras.size())}, {QStringLiteral("canUndo"), !m_undoStack.isEmpty()},
        {QStringLiteral("canRedo"), !m_redoStack.isEmpty()}, {QStringLiteral("unsaved"), hasUnsavedEdits()},
        {QStringLiteral("busy"), m_busy}};
}

QCoro::Task<std::vector<float>> VideoEditor::peaksOf(CutSource source)
{
    if (const auto known = m_timeline->waves().constFind(source.url); known != m_timeline->waves().constEnd())
        co_return *known;
    const QPointer<VideoEditor> self(this);
    QCoro::Task<std::vector<float>> reading = Waveform::load(source.url, source.audio);
    std::vector<float> peaks = co_await std::move(reading);
    if (self && !peaks.empty())
        m_timeline->setWave(source.url, peaks);
    co_return peaks;
}

QList<CutSource> VideoEditor::sourcesInUse() const
{
    std::set<int> used;
    for (const CutClip& clip : m_clips)
        used.insert(clip.source);
    QList<CutSource> sources;
    for (int index : used)
        if (index >= 0 && index < m_sources.size())
            sources.append(m_sources[index]);
    return sources;
}

QCoro::Task<Result<QList<VideoEditor::Range>, AgentError>> VideoEditor::agentSilences(
    double minLength, double db, double pad)
{
    if (!m_open || m_clips.isEmpty())
        co_return refusal(closedText);
    const QPointer<VideoEditor> self(this);
    const QList<CutSource> sources = sourcesInUse();
    for (const CutSource& source : sources) {
        QCoro::Task<std::vector<float>> reading = peaksOf(source);
        co_await std::move(reading);
        if (!self)
            co_return refusal(closedText);
    }
    // The clips as they are now: the person may have edited while the peaks were read.
    const auto peaks = [this](int source) -> const std::vector<float>* {
        if (source < 0 || source >= m_sources.size())
            return nullptr;
        const auto found = m_timeline->waves().constFind(m_sources[source].url);
        return found == m_timeline->waves().constEnd() ? nullptr : &*found;
    };
    co_return ProjectSpeech::silences(m_clips, peaks, minLength, db, pad);
}

Result<QJsonObject, AgentError> VideoEditor::agentCut(const QList<Range>& ranges)
{
    if (Result<std::monostate, AgentError> ready = agentReady(); !ready.ok())
        return ready.error();
    const double before = duration();
    const QList<CutClip> cut = VideoCut::remove(ranges, m_clips);
    if (cut.isEmpty())
        return refusal(QStringLiteral("Так вырежется весь ролик — ничего не меняю"));
    if (cut != m_clips) {
        m_player->pause();
        apply(cut, std::nullopt);
    }
    const double removed = std::max(0.0, before - duration());
    setStatus(
        QStringLiteral("Агент вырезал %1 фрагм. (−%2). Отменить — Ctrl+Z").arg(ranges.size()).arg(clock(removed)));
    return QJsonObject {{QStringLiteral("removed"), ProjectSpeech::hundredths(removed)},
        {QStringLiteral("duration"), ProjectSpeech::hundredths(duration())},
        {QStringLiteral("clips"), int(m_clips.size())}};
}

QCoro::Task<Result<QString, AgentError>> VideoEditor::agentExport(bool link)
{
    if (Result<std::monostate, AgentError> ready = agentReady(); !ready.ok())
        co_return ready.error();
    if (link && Cloud::shared().defaults.string(PrefKey::email).isEmpty())
        co_return refusal(QStringLiteral(
            "Нужно войти в Quobix: пусть человек нажмёт «Получить ссылку» в редакторе и войдёт по письму"));
    if (!startJob(project()))
        co_return refusal(QStringLiteral("Редактор занят"));
    const double durationSec = duration();
    const QPointer<VideoEditor> self(this);
    QCoro::Task<Result<QString, CutError>> rendering = render();
    const Result<QString, CutError> file = co_await std::move(rendering);
    if (!self)
        co_return file.ok() ? Result<QString, AgentError>(file.value()) : refusal(file.error().message());
    if (!file.ok()) {
        endJob(file.error().message());
        co_return refusal(file.error().message());
    }
    if (!link) {
        endJob(isUnchanged() ? QStringLiteral("Правок нет — файл на месте")
                             : QStringLiteral("Сохранено: ") + QFileInfo(file.value()).fileName());
        co_return Result<QString, AgentError>(file.value());
    }
    const QString uploadStep = QStringLiteral("Загружаю в Quobix…");
    beginProgress(uploadStep);
    QCoro::Task<CloudResult<QUrl>> uploading
        = Cloud::shared().uploadVideo(file.value(), durationSec, progressFor(uploadStep));
    const CloudResult<QUrl> shared = co_await std::move(uploading);
    if (!shared.ok()) {
        if (self)
            endJob(shared.error().message());
        co_return refusal(shared.error().message());
    }
    const QString address = shared.value().toString(QUrl::FullyEncoded);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(address);
    if (self)
        endJob(QStringLiteral("Ссылка на ролик скопирована"));
    co_return Result<QString, AgentError>(address);
}

Result<std::monostate, AgentError> VideoEditor::agentUndo(bool redoing)
{
    if (Result<std::monostate, AgentError> ready = agentReady(); !ready.ok())
        return ready;
    if (redoing) {
        if (m_redoStack.isEmpty())
            return refusal(QStringLiteral("Возвращать нечего"));
        redo();
    } else {
        if (m_undoStack.isEmpty())
            return refusal(QStringLiteral("Отменять нечего"));
        undo();
    }
    return std::monostate {};
}

QCoro::Task<Result<QList<SpokenWord>, AgentError>> VideoEditor::agentTranscript(std::function<void(double)> progress)
{
    if (!m_open || m_clips.isEmpty())
        co_return refusal(closedText);
    const QPointer<VideoEditor> self(this);
    const QList<CutSource> sources = sourcesInUse();
    const Words transcribe = m_words;
    QHash<QString, QList<SpokenWord>> byFile;
    const double count = double(sources.size());
    for (int k = 0; k < sources.size(); ++k) {
        const CutSource& source = sources[k];
        // A file used by several sources is recognised once; its words serve them all.
        if (byFile.contains(source.url))
            continue;
        QCoro::Task<std::vector<float>> reading = peaksOf(source);
        std::vector<float> peaks = co_await std::move(reading);
        if (!self)
            co_return refusal(QStringLiteral("Редактор закрыли"));
        QCoro::Task<Result<QList<SpokenWord>, TranscriptError>> recognising
            = transcribe(source, std::move(peaks), [progress, k, count](double share) {
                  if (progress)
                      progress((k + share) / count);
              });
        const Result<QList<SpokenWord>, TranscriptError> words = co_await std::move(recognising);
        if (!words.ok())
            co_return refusal(words.error().message());
        byFile.insert(source.url, Tidy::clean(words.value()));
        if (!self)
            co_return refusal(QStringLiteral("Редактор закрыли"));
    }
    if (!m_open)
        co_return refusal(QStringLiteral("Редактор закрыли"));
    co_return ProjectSpeech::words(m_clips, m_sources, byFile);
}
