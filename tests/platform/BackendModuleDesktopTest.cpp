// The application at launch: up and idle in the tray, it has loaded neither the OCR engine nor
// the libraries it loads on their first call (FFmpeg, PocketSphinx, libarchive, OpenSSL's crypto,
// Qt Multimedia, PulseAudio, ZXing).
#include "support/AppStderr.h"
#include "support/ProcessMaps.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

bool appRegistered()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(u"ru.quobix.mac"_s);
}

} // namespace

TEST(BackendModuleLaunch, TheApplicationStartsWithoutItsHeavyLibraries)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    ASSERT_FALSE(appRegistered()) << "another copy runs on this test bus";
    QProcess app;
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start(QStringLiteral(QUOBIX_BINARY), {});
    ASSERT_TRUE(app.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(appRegistered(), 15000);
    // Whatever the launch does after it took the bus name has had time to run.
    QTest::qWait(1500);

    EXPECT_TRUE(isMapped(u"libQt6Widgets"_s, app.processId())) << "the map of a running application";
    QStringList late {u"libtesseract"_s, u"liblept"_s, u"libquobix-ocr"_s};
#if defined(__x86_64__)
    late << u"libavcodec"_s << u"libavformat"_s << u"libavfilter"_s << u"libavutil"_s << u"libpocketsphinx"_s
         << u"libarchive"_s << u"libcrypto.so"_s << u"libQt6Multimedia"_s << u"libpulse"_s << u"libZXing"_s;
#endif
    for (const QString& part : late)
        EXPECT_FALSE(isMapped(part, app.processId())) << part.toStdString() << " is loaded at launch";

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(unexpectedWarnings(app.readAllStandardError()), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(!appRegistered(), 5000);
}
