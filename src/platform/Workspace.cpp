#include "platform/Workspace.h"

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

// Hands `url` to the opener and waits for its answer: `failed` runs (while `context` lives)
// when the opener is missing or says nothing could take the address. An opener that stays as
// long as the program it started is no failure.
void openWatched(const QUrl& url, QObject* context, std::function<void()> failed)
{
    const QPointer<QObject> guard(context);
    if (!url.isValid() || url.isEmpty()) {
        if (failed)
            failed();
        return;
    }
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

void open(const QUrl& url, QObject* context, std::function<void()> failed)
{
    openWatched(url, context, std::move(failed));
}

void openFolder(const QString& path, QObject* context, std::function<void()> failed)
{
    openWatched(QUrl::fromLocalFile(path), context, std::move(failed));
}

void setCatcher(Catcher taker)
{
    catcher() = std::move(taker);
}

void openPrivately(const QUrl& url, QObject* context, std::function<void()> failed)
{
    using namespace std::chrono_literals;
    const QPointer<QObject> guard(context);
    const auto fail = [&guard, &failed] {
        if (guard && failed)
            failed();
    };
    const QString folder = Folders::temporary();
    if (folder.isEmpty() || !url.isValid()) {
        fail();
        return;
    }
    // QTemporaryFile creates the file with mode 0600.
    QTemporaryFile page(folder + QLatin1String("/open-XXXXXX.html"));
    page.setAutoRemove(false);
    if (!page.open()) {
        fail();
        return;
    }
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
        fail();
        return;
    }
    QTimer::singleShot(1min, QCoreApplication::instance(), [path] { QFile::remove(path); });
    openWatched(QUrl::fromLocalFile(path), context, [path, failed = std::move(failed)] {
        QFile::remove(path);
        if (failed)
            failed();
    });
}

} // namespace Workspace
