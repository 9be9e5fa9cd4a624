// Installing a release: in place (download, check, stage, swap after quit) or by hand.
#include "update/Updater.h"

#include "app/controls/Alert.h"
#include "app/controls/Opener.h"
#include "app/controls/Toast.h"
#include "platform/DetachedProcess.h"
#include "platform/FileReveal.h"
#include "platform/Folders.h"
#include "platform/InstallFolder.h"
#include "platform/Workspace.h"
#include "update/FileDownload.h"
#include "update/Staging.h"
#include "update/SwapScript.h"
#include "update/UpdateFailure.h"
#include "update/VersionText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent>

#include <qcorosignal.h>

#include <cerrno>
#include <memory>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kSignatureLimit = 4096;

QString archiveName(const QString& version)
{
    return u"Quobix-"_s + version + u"-x86_64.tar.xz"_s;
}

// "<url>.sig": the signature sits beside the archive, the query (if any) kept.
QUrl signatureUrl(QUrl url)
{
    url.setPath(url.path() + u".sig"_s);
    return url;
}

// Whether a signature request's answer says that the release has no signature at all.
bool noSignature(const UpdateFailure& failure)
{
    return failure == UpdateFailure::http(404) || failure == UpdateFailure::http(410);
}

// Fetches a release's archive into the file `archive` and then its signature, the two things
// Staging checks. No signature file at all (404, 410) reads as unsigned (an empty one); any
// other status or a broken transfer of either as what it is, and then the archive's file is
// removed.
QCoro::Task<Result<QByteArray, UpdateFailure>> fetchSigned(QUrl download, QString archive)
{
    const auto fetched = co_await FileDownload::toFile(download, archive);
    if (!fetched.ok()) {
        QFile::remove(archive);
        co_return fetched.error();
    }
    const auto signature = co_await FileDownload::small(signatureUrl(download), kSignatureLimit);
    if (signature.ok())
        co_return signature.value();
    if (noSignature(signature.error()))
        co_return QByteArray();
    QFile::remove(archive);
    co_return signature.error();
}

// Runs `work` on a worker thread; the task resumes on the main thread with its result. Awaited
// through the watcher's signal, which resumes exactly once. `work` is taken by reference: a
// temporary in the awaiting expression would be destroyed twice by this compiler.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> offMainThread(const Work& work)
{
    using Value = std::invoke_result_t<Work>;
    const std::unique_ptr<QFutureWatcher<Value>, void (*)(QFutureWatcher<Value>*)> watcher(
        new QFutureWatcher<Value>, [](QFutureWatcher<Value>* w) { w->deleteLater(); });
    watcher->setFuture(QtConcurrent::run(work));
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QFutureWatcherBase::finished);
    co_return watcher->result();
}

// Opens the saved archive with its program, else shows it in the file manager; when neither
// opens, the notice says where it was saved.
void openSaved(const QString& destination)
{
    QObject* const app = QCoreApplication::instance();
    const QUrl file = QUrl::fromLocalFile(destination);
    Workspace::open(file, app, [destination, file, app] {
        FileReveal::show({destination}, app, [file] { Toast::show(Opener::notOpenedText(file)); });
    });
}

} // namespace

void Updater::install(const Release& release, bool restart)
{
    if (downloading)
        return;
    if (restart && isBusy && isBusy()) {
        Alert(u"Сначала закончите запись"_s,
            u"Обновим, как только запись остановится: выберите «Обновить Quobix» в меню."_s, {u"OK"_s})
            .run();
        return;
    }
    downloading = true;
    Toast::show(u"Скачиваю Quobix "_s + release.version + u"…"_s);
    runInstall(release, restart);
}

QCoro::Task<> Updater::runInstall(Release release, bool restart)
{
    const QPointer<Updater> self(this);
    const QString temporary = Folders::temporary();
    if (!VersionText::isWellFormed(release.version) || installFolder.isEmpty() || temporary.isEmpty()) {
        failInstall(release, u"file:22"_s);
        co_return;
    }
    const QString archive
        = temporary + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'-' + archiveName(release.version);
    const auto signature = co_await fetchSigned(release.download, archive);
    if (!self) {
        QFile::remove(archive);
        co_return;
    }
    if (!signature.ok()) {
        failInstall(release, signature.error().code);
        co_return;
    }

    const Staging::Request request {archive, signature.value(), installFolder, release.version, publicKey, temporary};
    const auto staging = [request] { return Staging::stage(request); };
    const Result<QString, UpdateFailure> staged = co_await offMainThread(staging);
    if (!self)
        co_return;
    if (!staged.ok()) {
        failInstall(release, staged.error().code);
        co_return;
    }

    const std::optional<qint64> script = SwapScript::start(processId, installFolder, restart);
    if (!script) {
        QDir(staged.value()).removeRecursively();
        failInstall(release, u"run:2"_s);
        co_return;
    }
    // One waiting script at most: the newest staging is the one to swap in.
    if (m_waitingScript)
        DetachedProcess::stop(*m_waitingScript, QLatin1String(SwapScript::name));
    m_waitingScript = script;
    downloading = false;
    pending = release.version;
    if (restart)
        quitApp();
    else
        Toast::show(u"Quobix "_s + release.version + u" встанет при следующем запуске"_s);
}

void Updater::failInstall(const Release& release, const QString& code)
{
    downloading = false;
    // A failed staging may have taken the earlier staged copy with it.
    if (pending && !QFileInfo::exists(Staging::stagedPath(installFolder))) {
        if (m_waitingScript)
            DetachedProcess::stop(*m_waitingScript, QLatin1String(SwapScript::name));
        m_waitingScript.reset();
        pending.reset();
    }
    report(code);
    // A download that failed the check was a forgery or a broken release: it is deleted
    // (Staging never keeps it) and never fetched again for the user to install by hand, since
    // nothing checks a program installed so. An archive that did not unpack or holds no program
    // would fail the manual download's own check the same way: it is not fetched again either.
    const bool untrusted = UpdateFailure::untrusted(code) || (!publicKey.isEmpty() && UpdateFailure::unusable(code));
    // The alert waits in a loop of its own: never from inside the signal that resumed the task.
    QTimer::singleShot(0, this, [this, release, code, untrusted] {
        const QString next = untrusted ? u"Скачанный файл не прошёл проверку и удалён."_s
                                       : QString(u"Скачаем файл и откроем его — перетащите Quobix в «"_s
                                           + InstallFolder::programsPlace() + u"» с заменой."_s);
        Alert(u"Не получилось обновить"_s, UpdateFailure::explain(code) + u" (код: "_s + code + u")\n\n"_s + next,
            {u"OK"_s})
            .run();
        if (!untrusted)
            download(release);
    });
}

void Updater::restartIntoStaged()
{
    // The waiting script was started to swap without starting Quobix again; one that also
    // starts it takes its place before the application quits.
    if (const std::optional<qint64> script = SwapScript::start(processId, installFolder, true)) {
        if (m_waitingScript)
            DetachedProcess::stop(*m_waitingScript, QLatin1String(SwapScript::name));
        m_waitingScript = script;
    }
    quitApp();
}

void Updater::download(const Release& release)
{
    if (downloading)
        return;
    downloading = true;
    Toast::show(u"Скачиваю Quobix "_s + release.version + u"…"_s);
    if (publicKey.isEmpty())
        runDownload(release);
    else
        runCheckedDownload(release);
}

QCoro::Task<> Updater::runDownload(Release release)
{
    const QPointer<Updater> self(this);
    QString folder = Folders::downloads();
    if (!QDir().mkpath(folder))
        folder = Folders::temporary();
    bool saved = false;
    if (VersionText::isWellFormed(release.version) && !folder.isEmpty()) {
        const QString destination = folder + u'/' + archiveName(release.version);
        const QString partial = destination + u".part"_s;
        const auto fetched = co_await FileDownload::toFile(release.download, partial);
        if (!self)
            co_return;
        if (fetched.ok()) {
            QFile::remove(destination);
            saved = QFile::rename(partial, destination);
        }
        if (saved)
            openSaved(destination);
        else
            QFile::remove(partial);
    }
    if (!saved)
        Opener::open(release.download);
    downloading = false;
}

QCoro::Task<> Updater::runCheckedDownload(Release release)
{
    const QPointer<Updater> self(this);
    const QString temporary = Folders::temporary();
    QString folder = Folders::downloads();
    if (!QDir().mkpath(folder))
        folder = temporary;
    if (!VersionText::isWellFormed(release.version) || temporary.isEmpty()) {
        refuseDownload(u"file:22"_s, Refusal::unfetched);
        co_return;
    }
    // Fetched and checked in the private temporary folder; only a release that passed the
    // installation's own checks is moved to where the user finds it.
    const QString archive
        = temporary + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'-' + archiveName(release.version);
    const auto signature = co_await fetchSigned(release.download, archive);
    if (!self) {
        QFile::remove(archive);
        co_return;
    }
    if (!signature.ok()) {
        refuseDownload(signature.error().code, Refusal::unfetched);
        co_return;
    }
    const Staging::Request request {archive, signature.value(), installFolder, release.version, publicKey, temporary};
    const auto check = [request] { return Staging::verify(request); };
    const std::optional<UpdateFailure> failed = co_await offMainThread(check);
    if (!self || failed) {
        QFile::remove(archive);
        if (self)
            refuseDownload(failed->code, Refusal::failedCheck);
        co_return;
    }

    const QString destination = folder + u'/' + archiveName(release.version);
    const QString partial = destination + u".part"_s;
    QFile::remove(partial);
    // Across file systems the rename copies, hence the partial name until it is whole.
    bool saved = QFile::rename(archive, partial);
    if (saved) {
        QFile::remove(destination);
        saved = QFile::rename(partial, destination);
    }
    if (!saved) {
        QFile::remove(archive);
        QFile::remove(partial);
        refuseDownload(UpdateFailure::file(EIO).code, Refusal::unsaved, folder);
        co_return;
    }
    openSaved(destination);
    downloading = false;
}

void Updater::refuseDownload(const QString& code, Refusal why, const QString& folder)
{
    downloading = false;
    QString next;
    switch (why) {
    case Refusal::unfetched:
        next = u"Без проверки подписи Quobix файл не сохраняет — попробуйте позже."_s;
        break;
    case Refusal::failedCheck:
        next = u"Скачанный файл не прошёл проверку и удалён."_s;
        break;
    case Refusal::unsaved:
        next = u"Не получилось сохранить файл в «"_s + Folders::forDisplay(folder) + u"» — попробуйте позже."_s;
        break;
    }
    // The alert waits in a loop of its own: never from inside the signal that resumed the task.
    QTimer::singleShot(0, this, [code, next] {
        Alert(u"Не получилось скачать"_s, UpdateFailure::explain(code) + u" (код: "_s + code + u")\n\n"_s + next,
            {u"OK"_s})
            .run();
    });
}
