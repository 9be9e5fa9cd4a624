#include "platform/Workspace.h"

#include "platform/DetachedProcess.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <chrono>
#include <memory>
#include <utility>

namespace {

Workspace::Catcher& catcher()
{
    static Workspace::Catcher taken;
    return taken;
}

// The desktop's opener, started on its own with its output on the null device: what it or the
// program it picks complains about never reaches our own stderr.
bool launch(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (catcher()) {
        catcher()(url);
        return true;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    return DetachedProcess::start(opener, {QString::fromUtf8(url.toEncoded())}).has_value();
}

// Hands `url` to the opener and waits for its answer: `failed` runs (while `context` lives)
// when the opener is missing or says nothing could take the address. An opener that stays as
// long as the program it started is no failure.
void openWatched(const QUrl& url, QObject* context, std::function<void()> failed)
{
    if (catcher()) {
        catcher()(url);
        return;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (failed)
            failed();
        return;
    }
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const QPointer<QObject> guard(context);
    auto tell = std::make_shared<std::function<void()>>(std::move(failed));
    QObject::connect(
        process, &QProcess::finished, process, [process, guard, tell](int code, QProcess::ExitStatus status) {
            process->deleteLater();
            if ((status != QProcess::NormalExit || code != 0) && guard && *tell)
                (*tell)();
        });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, guard, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        if (guard && *tell)
            (*tell)();
    });
    process->start();
}

} // namespace

namespace Workspace {

bool open(const QUrl& url)
{
    return launch(url);
}

void openPage(const QUrl& url, QObject* context, std::function<void()> failed)
{
    openWatched(url, context, std::move(failed));
}

bool openFolder(const QString& path)
{
    return launch(QUrl::fromLocalFile(path));
}

void openFolder(const QString& path, QObject* context, std::function<void()> failed)
{
    openWatched(QUrl::fromLocalFile(path), context, std::move(failed));
}

void setCatcher(Catcher taker)
{
    catcher() = std::move(taker);
}

bool openPrivately(const QUrl& url)
{
    using namespace std::chrono_literals;
    const QString folder = Folders::temporary();
    if (folder.isEmpty() || !url.isValid())
        return false;
    // QTemporaryFile creates the file with mode 0600.
    QTemporaryFile page(folder + QLatin1String("/open-XXXXXX.html"));
    page.setAutoRemove(false);
    if (!page.open())
        return false;
    const QString target = url.toString(QUrl::FullyEncoded).toHtmlEscaped();
    const QString html = QLatin1String("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                       "<meta name=\"referrer\" content=\"no-referrer\">"
                                       "<meta http-equiv=\"refresh\" content=\"0; url=")
        + target + QLatin1String("\"><title>Quobix</title></head><body><a href=\"") + target
        + QLatin1String("\">Quobix</a></body></html>\n");
    const QByteArray bytes = html.toUtf8();
    const bool written = page.write(bytes) == bytes.size() && page.flush();
    const QString path = page.fileName();
    page.close();
    if (!written) {
        QFile::remove(path);
        return false;
    }
    QTimer::singleShot(1min, QCoreApplication::instance(), [path] { QFile::remove(path); });
    if (launch(QUrl::fromLocalFile(path)))
        return true;
    QFile::remove(path);
    return false;
}

} // namespace Workspace
