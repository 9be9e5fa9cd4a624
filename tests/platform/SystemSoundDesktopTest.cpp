// A named sound really plays through the desktop's sound server, on a stream that goes once the
// sound has played: nothing is left behind per sound; and a sound server that was away for a
// while (restarted by an update, crashed) plays the next sound again.
#include "platform/SystemSound.h"

#include "support/ChildProcess.h"
#include "support/MediaFixtures.h"
#include "support/SoundServerOutage.h"
#include "support/XTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The playback streams of this process on the sound server now.
int ourStreams()
{
    const ChildResult listed = runProgram(QStringLiteral("pactl"),
        {QStringLiteral("--format=json"), QStringLiteral("list"), QStringLiteral("sink-inputs")},
        QProcessEnvironment::systemEnvironment(), 10000);
    const QString pid = QString::number(QCoreApplication::applicationPid());
    int count = 0;
    for (const QJsonValue& input : QJsonDocument::fromJson(listed.out).array())
        count += input[QStringLiteral("properties")][QStringLiteral("application.process.id")].toString() == pid;
    return count;
}

// Whether the speakers answer a new stream at once again: the desktop's reader that keeps them
// so is back after an outage (until then the null sink renders two seconds ahead).
bool speakersPrompt()
{
    const ChildResult listed = runProgram(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sinks")},
        QProcessEnvironment::systemEnvironment(), 10000);
    bool ours = false;
    for (const QString& line : QString::fromUtf8(listed.out).split(QLatin1Char('\n'))) {
        const QString field = line.trimmed();
        if (field.startsWith(QStringLiteral("Name:")))
            ours = field.endsWith(QStringLiteral(" quobix_speakers"));
        else if (ours && field.startsWith(QStringLiteral("Latency:")))
            return field.section(QLatin1Char(' '), 1, 1).toLongLong() < 100000;
    }
    return false;
}

// The loudest 10 ms of `samples`.
double loudest(const std::vector<float>& samples)
{
    const std::vector<double> levels = windowLevels(samples);
    return levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
}

int threads()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// What the speakers play while `name` is played, and whether nothing of it stays afterwards.
void expectHeardAndGone(const QTemporaryDir& folder, const char* name, const char* when)
{
    const int threadsBefore = threads();
    const std::vector<float> heard = speakersDuring(folder.filePath(QStringLiteral("%1.wav").arg(QLatin1String(name))),
        2.5, [&] { SystemSound::play(QString::fromLatin1(name)); });
    EXPECT_GT(loudest(heard), 0.02) << "the speakers played nothing of \"" << name << "\" " << when;
    EXPECT_TRUE(XTools::waitUntil([] { return ourStreams() == 0; }, 10000)) << "a stream stayed " << when;
    EXPECT_TRUE(XTools::waitUntil([&] { return threads() <= threadsBefore; }, 10000))
        << threads() - threadsBefore << " threads stayed " << when;
}

} // namespace

TEST(SystemSoundDesktop, ASoundPlaysAndLeavesNothingBehindAlsoAfterTheSoundServerWasAway)
{
    ASSERT_TRUE(SystemSound::fileOf(QStringLiteral("Glass")).has_value()) << "the sound theme is installed";
    ASSERT_FALSE(SystemSound::isSilenced());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    expectHeardAndGone(folder, "Glass", "at first");
    {
        SoundServerOutage outage;
        ASSERT_TRUE(outage.isKnown());
        outage.kill();
        // Longer than a sound library's one quick attempt to reconnect.
        QTest::qWait(5000);
    }
    ASSERT_TRUE(XTools::waitUntil(speakersPrompt, 10000));
    expectHeardAndGone(folder, "Tink", "after the outage");
}

TEST(SystemSoundDesktop, NothingPlaysWhileSilencedOrForANameOutsideTheTable)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SystemSound::setSilenced(true);
    const std::vector<float> silenced = speakersDuring(
        folder.filePath(QStringLiteral("silenced.wav")), 1.5, [] { SystemSound::play(QStringLiteral("Glass")); });
    SystemSound::setSilenced(false);
    const std::vector<float> unknown = speakersDuring(folder.filePath(QStringLiteral("unknown.wav")), 1.5,
        [] { SystemSound::play(QStringLiteral("/usr/share/sounds/freedesktop/stereo/complete.oga")); });
    ASSERT_FALSE(silenced.empty());
    ASSERT_FALSE(unknown.empty());
    EXPECT_LT(loudest(silenced), 0.001);
    EXPECT_LT(loudest(unknown), 0.001);
}
