// A named sound really plays through the desktop's sound server, and its player goes away
// once the sound has ended: nothing is left behind per sound.
#include "platform/SystemSound.h"

#include "support/XTools.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

int players()
{
    int count = 0;
    for (const QObject* child : QCoreApplication::instance()->children())
        count += qstrcmp(child->metaObject()->className(), "QMediaPlayer") == 0 ? 1 : 0;
    return count;
}

QStringList gWarnings;

void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        gWarnings << message;
}

} // namespace

TEST(SystemSoundDesktop, APlayedSoundLeavesNoPlayerBehind)
{
    ASSERT_TRUE(SystemSound::fileOf(QStringLiteral("Tink")).has_value()) << "the sound theme is installed";
    ASSERT_FALSE(SystemSound::isSilenced());
    gWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    SystemSound::play(QStringLiteral("Tink"));
    SystemSound::play(QStringLiteral("Glass"));
    EXPECT_EQ(players(), 2);
    EXPECT_TRUE(XTools::waitUntil([] { return players() == 0; }, 15000)) << players() << " players left";
    qInstallMessageHandler(previous);
    for (const QString& warning : gWarnings)
        EXPECT_FALSE(warning.contains(QStringLiteral("QObject::connect"))) << warning.toStdString();
}
