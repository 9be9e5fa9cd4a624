// Files are shown in the file manager through its bus interface.
#include "platform/FileReveal.h"
#include "support/EventWait.h"
#include "support/FileTools.h"
#include "support/QtPrinters.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A file manager on the session bus (org.freedesktop.FileManager1) that only writes down what
// it was asked to show.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
    int calls = 0;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        shown = uris;
        ++calls;
    }
};

} // namespace

TEST(FileReveal, AsksTheFileManagerToShowEveryFileByItsAddress)
{
    // Its own connection, as another program would have: calls to ourselves never touch the bus.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file-manager"));
    ASSERT_TRUE(bus.isConnected());
    FileManagerStandIn manager;
    ASSERT_TRUE(
        bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    QObject context;
    int told = 0;
    FileReveal::show(
        {QStringLiteral("/home/u/Снимки/a b.png"), QStringLiteral("/tmp/c#1.txt")}, &context, [&] { ++told; });
    ASSERT_TRUE(waitForEvents([&] { return manager.calls == 1; }, 5000));
    EXPECT_EQ(manager.shown,
        (QStringList {QStringLiteral("file:///home/u/%D0%A1%D0%BD%D0%B8%D0%BC%D0%BA%D0%B8/a%20b.png"),
            QStringLiteral("file:///tmp/c%231.txt")}));
    EXPECT_EQ(told, 0);

    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
}

TEST(FileReveal, WithoutAFileManagerTheFolderGoesToTheOpenerAndItsFailureIsTold)
{
    ASSERT_FALSE(
        QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")));
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    const QString given = place.filePath(QStringLiteral("given"));
    const QString opener = place.filePath(QStringLiteral("bin/xdg-open"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", place.filePath(QStringLiteral("bin")).toUtf8() + ':' + path);
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    const QString file = place.filePath(QStringLiteral("Снимки/a b.png"));
    ASSERT_TRUE(writeFile(file, "png"));

    for (const int exitCode : {3, 0}) {
        SCOPED_TRACE(exitCode);
        QFile::remove(given);
        QFile::remove(opener);
        ASSERT_TRUE(writeFile(opener,
            "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + given.toUtf8() + ".part' && mv '" + given.toUtf8() + ".part' '"
                + given.toUtf8() + "'\nexit " + QByteArray::number(exitCode) + "\n"));
        ASSERT_TRUE(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QObject context;
        int told = 0;
        FileReveal::show({file}, &context, [&] { ++told; });
        ASSERT_TRUE(waitForEvents([&] { return QFileInfo::exists(given); }, 10000));
        QFile heard(given);
        ASSERT_TRUE(heard.open(QIODevice::ReadOnly));
        EXPECT_EQ(heard.readAll().trimmed(), QUrl::fromLocalFile(place.filePath(QStringLiteral("Снимки"))).toEncoded());
        waitForEvents([&] { return told > 0; }, exitCode == 0 ? 500 : 10000);
        EXPECT_EQ(told, exitCode == 0 ? 0 : 1);
    }
}

#include "FileRevealDesktopTest.moc"
