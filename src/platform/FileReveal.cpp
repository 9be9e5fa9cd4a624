#include "platform/FileReveal.h"

#include "platform/Workspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <utility>

namespace FileReveal {

void show(const QStringList& paths, QObject* context, std::function<void()> failed)
{
    const QString folder = paths.isEmpty() ? QString() : QFileInfo(paths.first()).absolutePath();
    const QPointer<QObject> guard(context);
    // The folder goes to the opener, which is watched in turn.
    const auto fallback = [folder, guard, failed = std::move(failed)] {
        if (!guard)
            return;
        if (folder.isEmpty()) {
            if (failed)
                failed();
            return;
        }
        Workspace::openFolder(folder, guard, failed);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || paths.isEmpty()) {
        fallback();
        return;
    }
    QStringList uris;
    for (const QString& path : paths)
        uris << QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [fallback](QDBusPendingCallWatcher* done) {
        if (done->isError())
            fallback();
        done->deleteLater();
    });
}

} // namespace FileReveal
