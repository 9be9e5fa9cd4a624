#include "agent/AgentTools.h"

#include "agent/AgentArgs.h"
#include "agent/AgentRecordingList.h"
#include "agent/AgentTranscriptLayout.h"
#include "agent/VideoEditorAgent.h"
#include "app/prefs/RecSettings.h"
#include "platform/SleepAwareDelay.h"

#include <QDir>
#include <QJsonArray>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <coroutine>

namespace {

using Outcome = Result<QJsonValue, AgentError>;

Outcome fail(const QString& text)
{
    return Outcome(AgentError {text});
}

Outcome value(const QJsonValue& json)
{
    return Outcome(json);
}

Outcome unavailable()
{
    return fail(QStringLiteral("Редактор недоступен"));
}

// Resumes the awaiting coroutine on the main thread after `delay`, unless `context` is gone.
struct Pause {
    std::chrono::milliseconds delay;
    QObject* context;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        SleepAwareDelay::after(delay, context, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

QString shortest(double number)
{
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

QString expandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.sliced(1);
    return path;
}

// WORKAROUND: g++ 12 may destroy a temporary of a co_await expression twice (a lambda's
// captures were released once too often); in these coroutines every argument of an awaited
// call with a destructor is a named local.
QCoro::Task<> runJob(std::shared_ptr<AgentTools::Job> job, QCoro::Task<Outcome> body)
{
    Outcome outcome = co_await body;
    job->result = std::move(outcome);
}

QCoro::Task<Outcome> ready(Outcome outcome)
{
    co_return outcome;
}

QCoro::Task<Outcome> transcriptJob(QPointer<AgentEditor> editor, std::shared_ptr<AgentTools::Job> job)
{
    if (!editor)
        co_return unavailable();
    // The runner holds the job until this body ends, and the callback does not outlive the call.
    AgentTools::Job* record = job.get();
    const std::function<void(double)> progress
        = [record](double fraction) { record->progress = std::clamp(fraction, 0.0, 1.0); };
    const Result<QList<SpokenWord>, AgentError> words = co_await editor->agentTranscript(progress);
    if (!words.ok())
        co_return fail(words.error().text);
    if (!editor)
        co_return unavailable();
    const QJsonObject project = editor->agentProject();
    QList<double> joins;
    for (const QJsonValue& clip : project.value(QStringLiteral("clips")).toArray()) {
        const QJsonValue start = clip.toObject().value(QStringLiteral("start"));
        if (start.isDouble() && start.toDouble() > 0)
            joins.append(start.toDouble());
    }
    co_return value(
        AgentTranscriptLayout::layout(words.value(), project.value(QStringLiteral("duration")).toDouble(0), joins));
}

QCoro::Task<Outcome> exportJob(QPointer<AgentEditor> editor, bool link)
{
    if (!editor)
        co_return unavailable();
    const Result<QString, AgentError> saved = co_await editor->agentExport(link);
    if (!saved.ok())
        co_return fail(saved.error().text);
    if (link)
        co_return value(QJsonObject {
            {QStringLiteral("url"), saved.value()},
            {QStringLiteral("note"), QStringLiteral("Ссылка уже в буфере обмена")},
        });
    co_return value(QJsonObject {{QStringLiteral("file"), saved.value()}});
}

} // namespace

AgentTools::AgentTools()
    : now([] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    })
{
}

QCoro::Task<Result<QJsonValue, AgentError>> AgentTools::call(QString tool, QJsonObject args)
{
    const QPointer<AgentEditor> editor = m_agentEditor;
    if (!editor)
        co_return unavailable();
    co_return co_await dispatch(editor, tool, args);
}

QCoro::Task<Result<QJsonValue, AgentError>> AgentTools::dispatch(
    QPointer<AgentEditor> editor, QString tool, QJsonObject args)
{
    if (tool == QLatin1String("list_recordings")) {
        const qint64 limit = AgentArgs::integer(args.value(QStringLiteral("limit"))).value_or(20);
        const QString folder = RecSettings::folder();
        const QJsonObject listing = co_await AgentRecordingList::list(folder, limit);
        co_return value(listing);
    }
    if (tool == QLatin1String("open_recording")) {
        const QString path = AgentArgs::string(args.value(QStringLiteral("path"))).value_or(QString());
        if (path.isEmpty())
            co_return fail(QStringLiteral("Нужен path — путь к видео"));
        const bool append = AgentArgs::boolean(args.value(QStringLiteral("append")));
        const QString file = expandTilde(path);
        const Result<AgentEditor::Done, AgentError> opened = co_await editor->agentOpen(file, append);
        if (!opened.ok())
            co_return fail(opened.error().text);
        if (!editor)
            co_return unavailable();
        co_return value(editor->agentProject());
    }
    if (tool == QLatin1String("get_project"))
        co_return value(editor->agentProject());
    if (tool == QLatin1String("get_transcript")) {
        const QString key = signature(editor->agentProject());
        const QString name = QStringLiteral("transcript");
        const JobBody body = [editor](std::shared_ptr<Job> job) { return transcriptJob(editor, std::move(job)); };
        co_return co_await run(name, key, body);
    }
    if (tool == QLatin1String("find_silences")) {
        const double minLength = AgentArgs::number(args.value(QStringLiteral("min_seconds"))).value_or(0.8);
        const double db = AgentArgs::number(args.value(QStringLiteral("threshold_db"))).value_or(-40);
        const double pad = AgentArgs::number(args.value(QStringLiteral("padding"))).value_or(0.15);
        const Result<QList<AgentRange>, AgentError> found = co_await editor->agentSilences(minLength, db, pad);
        if (!found.ok())
            co_return fail(found.error().text);
        QJsonArray silences;
        double total = 0;
        for (const AgentRange& range : found.value()) {
            silences.append(QJsonObject {{QStringLiteral("start"), range.start}, {QStringLiteral("end"), range.end}});
            total += range.end - range.start;
        }
        co_return value(QJsonObject {
            {QStringLiteral("silences"), silences},
            {QStringLiteral("total"), AgentArgs::rounded(total, 2)},
        });
    }
    if (tool == QLatin1String("cut")) {
        const QJsonArray given = args.value(QStringLiteral("ranges")).toArray();
        const bool allMaps
            = std::all_of(given.begin(), given.end(), [](const QJsonValue& item) { return item.isObject(); });
        if (given.isEmpty() || !allMaps)
            co_return fail(QStringLiteral("Нужен ranges: [{start, end}] в секундах ролика"));
        QList<AgentRange> ranges;
        for (const QJsonValue& item : given) {
            const std::optional<double> start = AgentArgs::number(item.toObject().value(QStringLiteral("start")));
            const std::optional<double> end = AgentArgs::number(item.toObject().value(QStringLiteral("end")));
            if (!start || !end)
                co_return fail(QStringLiteral("У каждого отрезка нужны start и end"));
            ranges.append({*start, *end});
        }
        const Result<QJsonObject, AgentError> cut = editor->agentCut(ranges);
        if (!cut.ok())
            co_return fail(cut.error().text);
        co_return value(cut.value());
    }
    if (tool == QLatin1String("undo") || tool == QLatin1String("redo")) {
        const Result<AgentEditor::Done, AgentError> stepped = editor->agentUndo(tool == QLatin1String("redo"));
        if (!stepped.ok())
            co_return fail(stepped.error().text);
        co_return value(editor->agentProject());
    }
    if (tool == QLatin1String("seek")) {
        const double time = AgentArgs::number(args.value(QStringLiteral("time"))).value_or(0);
        const bool play = AgentArgs::boolean(args.value(QStringLiteral("play")));
        if (!editor->hasClips())
            co_return fail(QStringLiteral("Редактор закрыт"));
        editor->agentSeek(time, play);
        co_return value(QJsonObject {{QStringLiteral("ok"), true}});
    }
    if (tool == QLatin1String("export")) {
        const bool link = AgentArgs::string(args.value(QStringLiteral("target"))) == QStringLiteral("link");
        // Photos and sounds, clip volumes and mute change the file too: an export made before
        // such a change must never be handed back for the project after it.
        const QString key = QLatin1String(link ? "true" : "false") + QLatin1Char('|')
            + signature(editor->agentProject()) + QLatin1Char('|') + editor->renderSignature();
        const QString name = QStringLiteral("export");
        const JobBody body = [editor, link](std::shared_ptr<Job>) { return exportJob(editor, link); };
        co_return co_await run(name, key, body);
    }
    co_return fail(QStringLiteral("Нет такой команды: ") + tool);
}

QString AgentTools::signature(const QJsonObject& project)
{
    QStringList pieces;
    for (const QJsonValue& item : project.value(QStringLiteral("clips")).toArray()) {
        const QJsonObject clip = item.toObject();
        pieces.append(clip.value(QStringLiteral("file")).toString() + QLatin1Char('@')
            + shortest(clip.value(QStringLiteral("fileStart")).toDouble(0)) + QLatin1Char('-')
            + shortest(clip.value(QStringLiteral("fileEnd")).toDouble(0)));
    }
    return pieces.join(QLatin1Char(','));
}

QCoro::Task<Result<QJsonValue, AgentError>> AgentTools::run(
    const QString& name, const QString& key, const JobBody& work)
{
    std::optional<Outcome> refused;
    std::shared_ptr<Job> job = attach(name, key, work, refused);
    if (refused)
        return ready(*refused);
    return waitFor(name, job);
}

std::shared_ptr<AgentTools::Job> AgentTools::attach(const QString& name, const QString& key, const JobBody& work,
    std::optional<Result<QJsonValue, AgentError>>& refused)
{
    std::shared_ptr<Job> job = m_jobs.value(name);
    if (job && job->key != key) {
        if (!job->result) {
            refused = fail(QStringLiteral("Ещё идёт предыдущая операция (") + QString::number(int(job->progress * 100))
                + QStringLiteral("%). Подождите и повторите"));
            return {};
        }
        // Finished for a project that no longer is: its outcome is dropped unseen.
        m_jobs.remove(name);
        job.reset();
    }
    if (!job) {
        job = std::make_shared<Job>();
        job->key = key;
        m_jobs.insert(name, job);
        // Not tied to this request: it runs to its end even when nobody waits for it.
        runJob(job, work(job));
    }
    return job;
}

QCoro::Task<Result<QJsonValue, AgentError>> AgentTools::waitFor(QString name, std::shared_ptr<Job> job)
{
    const std::chrono::milliseconds deadline = now() + jobWait;
    while (!job->result) {
        if (now() >= deadline)
            co_return value(working(*job));
        co_await Pause {jobPoll, this};
    }
    if (m_jobs.value(name) == job)
        m_jobs.remove(name);
    const Outcome outcome = *job->result;
    co_return outcome;
}

QJsonObject AgentTools::working(const Job& job) const
{
    QJsonObject reply {
        {QStringLiteral("status"), QStringLiteral("working")},
        {QStringLiteral("progress"), int(job.progress * 100)},
        {QStringLiteral("hint"),
            QStringLiteral("Ещё не готово, работа идёт в фоне. Вызовите эту же команду снова через 20–30 секунд.")},
    };
    if (m_agentEditor && !m_agentEditor->status().isEmpty())
        reply.insert(QStringLiteral("message"), m_agentEditor->status());
    return reply;
}

void AgentTools::setEditor(VideoEditor* videoEditor)
{
    editor = videoEditor;
    setAgentEditor(videoEditor ? new VideoEditorAgent(videoEditor) : nullptr);
}
