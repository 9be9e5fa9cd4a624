// The preview player when its sound device is slow, does not start or goes away while it
// plays.
#include "platform/media/PreviewPlayer.h"
#include "support/BusyProcessors.h"
#include "support/EventWait.h"
#include "support/MediaFixtures.h"
#include "support/SoundServerOutage.h"
#include "video/CutSource.h"
#include "video/VideoCut.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

using namespace Qt::StringLiterals;

bool pactl(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("pactl"), arguments) == 0;
}

// Takes the desktop's speakers away, and puts them back however the test ends.
class SpeakersGone {
public:
    bool unplug() { return pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}); }
    bool plugBack()
    {
        if (m_back)
            return true;
        m_back = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                     QStringLiteral("sink_name=quobix_speakers"),
                     QStringLiteral("sink_properties=device.description=Speakers")})
            && pactl({QStringLiteral("set-default-sink"), QStringLiteral("quobix_speakers")});
        // New speakers render a long block ahead before the desktop's reader of their monitor
        // holds them to a short latency again; the tests that follow find them prompt.
        QElapsedTimer waited;
        waited.start();
        while (m_back && waited.elapsed() < 6000 && !prompt())
            QThread::msleep(100);
        return m_back;
    }
    ~SpeakersGone() { plugBack(); }

private:
    static bool prompt()
    {
        QProcess list;
        list.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sinks")});
        if (!list.waitForFinished(5000))
            return false;
        for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n')) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(QStringLiteral("Latency: ")))
                return trimmed.section(u' ', 1, 1).toLongLong() < 100'000;
        }
        return false;
    }

    bool m_back = false;
};

// The desktop's speakers suspended until woken; they are put back new afterwards (speakers that
// were suspended come back at another rate), so the tests that follow find them as they were.
class SleepingSpeakers {
public:
    SleepingSpeakers()
        : m_ready(pactl({u"suspend-sink"_s, u"quobix_speakers"_s, u"1"_s}))
    {
    }
    ~SleepingSpeakers()
    {
        SpeakersGone renewed;
        renewed.unplug();
        renewed.plugBack();
    }
    bool ready() const { return m_ready; }
    bool wake() { return pactl({u"suspend-sink"_s, u"quobix_speakers"_s, u"0"_s}); }

private:
    bool m_ready = false;
};

Result<MediaComposition> composition(const QString& clip)
{
    Result<CutSource, CutError> source = CutSource::load(clip);
    if (!source.ok())
        return Failure {source.error().reason};
    const CutSource& s = source.value();
    Result<CutBuild, CutError> built = VideoCut::build({s}, {CutClip {0, s.start, s.end, 0}});
    if (!built.ok())
        return Failure {built.error().reason};
    return built.value().composition;
}

// A clip of `colours`, a second each, over a 440 Hz tone, made in `folder` and ready to play.
Result<MediaComposition> toneItem(const QTemporaryDir& folder, const QStringList& colours)
{
    const QString clip = folder.filePath("tone.mp4");
    if (const QString made = makeColourClip(clip, colours, "320x240", 30, 440, 0.2); !made.isEmpty())
        return Failure {made};
    return composition(clip);
}

// Context switches so far of each of this process's threads whose name starts with `prefix`, by
// thread id: every wake-up of a thread is one.
std::map<QString, qint64> switchesOf(const QString& prefix)
{
    std::map<QString, qint64> switches;
    for (const QString& task : QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(u"/proc/self/task/"_s + task + u"/status"_s);
        if (!status.open(QIODevice::ReadOnly))
            continue;
        bool named = false;
        qint64 count = 0;
        for (const QString& line : QString::fromUtf8(status.readAll()).split(u'\n')) {
            if (line.startsWith(u"Name:"_s))
                named = line.section(u'\t', 1).startsWith(prefix);
            else if (line.contains(u"ctxt_switches:"_s))
                count += line.section(u'\t', 1).toLongLong();
        }
        if (named)
            switches[task] = count;
    }
    return switches;
}

// Wake-ups of the player's threads in one second of this thread's sleep.
qint64 playerWakeupsInASecond()
{
    const std::map<QString, qint64> before = switchesOf(u"player-"_s);
    QThread::sleep(1);
    qint64 wakeups = 0;
    for (const auto& [task, count] : switchesOf(u"player-"_s)) {
        const auto was = before.find(task);
        wakeups += count - (was == before.end() ? 0 : was->second);
    }
    return wakeups;
}

// The time of a playing player, watched every 5 ms from when it is made: how far it ever went
// back.
class TimeWatch {
public:
    explicit TimeWatch(const PreviewPlayer& player)
        : m_latest(player.currentTime())
    {
        QObject::connect(&m_timer, &QTimer::timeout, &player, [this, &player] {
            const double now = player.currentTime();
            m_back = std::max(m_back, m_latest - now);
            m_latest = std::max(m_latest, now);
        });
        m_timer.start(5);
    }
    double back() const { return m_back; }

private:
    QTimer m_timer;
    double m_latest = 0;
    double m_back = 0;
};

// Without a device the picture plays on to the end by itself; the next play finds the device
// again and follows its sound.
TEST(PlayerDevice, APlayOutlivesItsDeviceAndTheNextPlayUsesTheNewOne)
{
    QTemporaryDir folder {QDir::homePath() + "/device-XXXXXX"};
    const Result<MediaComposition> item = toneItem(folder, {"red", "green", "blue", "white", "gray"});
    ASSERT_TRUE(item.ok()) << item.error().message.toStdString();

    PreviewPlayer player;
    player.setItem(item.value());
    player.play();
    ASSERT_TRUE(waitForEvents([&] { return player.currentTime() > 1.5; }, 10000));
    EXPECT_TRUE(player.isClockedByAudio());
    SpeakersGone speakers;
    ASSERT_TRUE(speakers.unplug());
    ASSERT_TRUE(waitForEvents([&] { return !player.isPlaying(); }, 20000)) << "stuck at " << player.currentTime();
    EXPECT_DOUBLE_EQ(player.currentTime(), player.duration()) << "played to the end";
    EXPECT_GE(player.soundFigures().lost, 1);

    ASSERT_TRUE(speakers.plugBack());
    player.seek(0);
    player.play();
    // The new speakers may start late (a fresh null sink has rendered ahead): the picture does
    // not wait for them, and their sound joins it.
    EXPECT_TRUE(waitForEvents([&] { return player.isClockedByAudio(); }, 10000)) << "the device is tried again";
    player.pause();
}

// The sound thread may be busy opening a stream for seconds (a sound server under load): every
// order of the editor returns at once meanwhile, the picture does not wait longer than half a
// second, and once the stream is open it plays the latest order.
TEST(PlayerDevice, OrdersReturnWhileTheDeviceIsStillOpening)
{
    QTemporaryDir folder {QDir::homePath() + "/opening-XXXXXX"};
    const Result<MediaComposition> item = toneItem(folder, {"red", "green", "blue", "white", "gray", "red"});
    ASSERT_TRUE(item.ok()) << item.error().message.toStdString();

    PreviewPlayer player;
    player.setItem(item.value());
    player.stallSoundOpening(3000);
    player.play();
    QElapsedTimer orders;
    orders.start();
    player.pause();
    player.seek(1.0);
    player.play();
    player.seek(2.0);
    player.setItem(item.value());
    player.pause();
    player.clearItem();
    player.setItem(item.value());
    player.seek(0.5);
    player.play();
    EXPECT_LT(orders.elapsed(), 1000) << "the orders waited for the opening";

    QElapsedTimer alone;
    alone.start();
    ASSERT_TRUE(waitForEvents([&] { return player.currentTime() > 0.55; }, 5000));
    EXPECT_LT(alone.elapsed(), 1500) << "the picture waited for the opening stream";
    EXPECT_FALSE(player.isClockedByAudio()) << "no sound yet: the picture runs alone";
    ASSERT_TRUE(waitForEvents([&] { return player.isClockedByAudio(); }, 10000))
        << "the sound joins once the device plays";
    EXPECT_TRUE(player.isPlaying());
    player.pause();
}

// Orders in quick succession open and close streams just after one another; none of them may
// bring the player down or leave it without sound.
TEST(PlayerDevice, QuickOrdersLeaveAPlayingPlayer)
{
    QTemporaryDir folder {QDir::homePath() + "/quick-XXXXXX"};
    const Result<MediaComposition> item = toneItem(folder, {"red", "green", "blue", "white"});
    ASSERT_TRUE(item.ok()) << item.error().message.toStdString();

    PreviewPlayer player;
    player.setItem(item.value());
    for (int i = 0; i < 40; ++i) {
        player.play();
        QTest::qWait(i % 7);
        player.seek(0.1 * (i % 10));
        QTest::qWait(i % 5);
        player.pause();
    }
    player.seek(0);
    player.play();
    ASSERT_TRUE(waitForEvents([&] { return player.isClockedByAudio() && player.currentTime() > 0.5; }, 10000));
    EXPECT_EQ(player.soundFigures().lost, 0);
    player.pause();
}

// A sound device that does not start (speakers suspended, as a sound server does with a device
// it cannot wake) holds the picture half a second at most; when the device plays at last, the
// sound joins the picture where it is: the clock follows the sound again and never goes back to
// where the sound was first queued.
TEST(PlayerDevice, ADeviceThatDoesNotStartHoldsThePictureHalfASecondAtMost)
{
    QTemporaryDir folder {QDir::homePath() + "/late-XXXXXX"};
    const Result<MediaComposition> item = toneItem(folder, {"red", "green", "blue", "white", "gray", "red"});
    ASSERT_TRUE(item.ok()) << item.error().message.toStdString();

    PreviewPlayer player;
    player.setItem(item.value());
    SleepingSpeakers speakers;
    ASSERT_TRUE(speakers.ready());
    QElapsedTimer held;
    held.start();
    player.play();
    ASSERT_TRUE(waitForEvents([&] { return player.currentTime() > 0.05; }, 5000));
    EXPECT_LT(held.elapsed(), 800) << "the picture waited for a device that did not start";
    QTest::qWait(2000 - int(held.elapsed()));
    EXPECT_GT(player.currentTime(), 1.2) << "the picture runs on alone";
    EXPECT_FALSE(player.isClockedByAudio());

    const TimeWatch watch(player);
    const double resumedAt = player.currentTime();
    ASSERT_TRUE(speakers.wake());
    ASSERT_TRUE(waitForEvents([&] { return player.isClockedByAudio(); }, 5000)) << "the sound leads again";
    const double joinedAt = player.currentTime();
    EXPECT_GT(joinedAt, resumedAt) << "the sound joined where the picture was";
    ASSERT_TRUE(waitForEvents([&] { return !player.isPlaying(); }, 15000));
    EXPECT_LT(watch.back(), 0.05) << "the clock went back to the sound";
    EXPECT_EQ(player.soundFigures().lost, 0);
}

// A player with nothing to do sleeps, before its first play and after a pause: none of its
// threads wakes on a timer.
TEST(PlayerDevice, ItsThreadsSleepWhileNothingIsAsked)
{
    QTemporaryDir folder {QDir::homePath() + "/idle-XXXXXX"};
    const Result<MediaComposition> item = toneItem(folder, {"red", "green", "blue"});
    ASSERT_TRUE(item.ok()) << item.error().message.toStdString();

    PreviewPlayer player;
    player.setItem(item.value());
    ASSERT_TRUE(waitForEvents([&] { return !player.frame().isNull(); }, 5000));
    // The sound, mixing and picture threads, and the decoders' threads they started.
    ASSERT_GE(switchesOf(u"player-"_s).size(), 3u);
    EXPECT_LE(playerWakeupsInASecond(), 5) << "before the first play";

    player.play();
    ASSERT_TRUE(waitForEvents([&] { return player.isClockedByAudio() && player.currentTime() > 0.5; }, 10000));
    player.pause();
    QTest::qWait(300); // the stream closes
    EXPECT_LE(playerWakeupsInASecond(), 5) << "after a pause";
}

// Quitting, or closing the editor, never waits for a sound thread stuck opening a stream (Qt's
// sink waits for good for a stream that fails): the player goes at once, and the thread, left
// behind, ends by itself once the opening returns.
TEST(PlayerDevice, GoesAtOnceWhileItsDeviceIsStuckOpening)
{
    QTemporaryDir folder {QDir::homePath() + "/stuck-XXXXXX"};
    const Result<MediaComposition> item = toneItem(folder, {"red", "green", "blue"});
    ASSERT_TRUE(item.ok()) << item.error().message.toStdString();

    auto player = std::make_unique<PreviewPlayer>();
    player->setItem(item.value());
    player->stallSoundOpening(5000);
    player->play();
    QTest::qWait(300);
    QElapsedTimer closing;
    closing.start();
    // What closing the editor does, then what quitting does.
    player->pause();
    player->clearItem();
    player.reset();
    EXPECT_LT(closing.elapsed(), 1500) << "the player waited for its stuck device";
    EXPECT_TRUE(waitForEvents([] { return switchesOf(u"player-"_s).empty(); }, 10000))
        << "the thread left behind did not end";
}

// A device that takes two seconds to open a stream and then fails (the speakers went between
// the lookup and the connect) leaves the picture where it ran on alone meanwhile: its time never
// goes back.
TEST(PlayerDevice, ASlowOpeningThatFailsNeverThrowsThePictureBack)
{
    QTemporaryDir folder {QDir::homePath() + "/failing-XXXXXX"};
    const Result<MediaComposition> item = toneItem(folder, {"red", "green", "blue", "white", "gray"});
    ASSERT_TRUE(item.ok()) << item.error().message.toStdString();

    PreviewPlayer player;
    player.setItem(item.value());
    SpeakersGone speakers;
    ASSERT_TRUE(speakers.unplug());
    player.stallSoundOpening(2000);
    const TimeWatch watch(player);
    player.play();
    ASSERT_TRUE(waitForEvents([&] { return player.soundFigures().lost > 0; }, 10000));
    QTest::qWait(300);
    EXPECT_LT(watch.back(), 0.01) << "now at " << player.currentTime();
    EXPECT_GT(player.currentTime(), 1.8) << "the picture ran on alone";
    player.pause();
}

// A sound server that was away for seconds (restarted by an update, killed, crashed) is found
// again by the next play: the picture follows the sound once more and the speakers play it.
TEST(PlayerDevice, PlaysItsSoundAgainAfterTheSoundServerWasAway)
{
    QTemporaryDir folder {QDir::homePath() + "/outage-XXXXXX"};
    const Result<MediaComposition> item = toneItem(folder, {"red", "green", "blue", "white", "gray"});
    ASSERT_TRUE(item.ok()) << item.error().message.toStdString();

    PreviewPlayer player;
    player.setItem(item.value());
    player.play();
    ASSERT_TRUE(waitForEvents([&] { return player.isClockedByAudio() && player.currentTime() > 0.5; }, 10000));
    player.pause();
    {
        SoundServerOutage outage;
        ASSERT_TRUE(outage.isKnown());
        outage.kill();
        // Longer than a sound library's one quick attempt to reconnect.
        QTest::qWait(6000);
    }
    const int lostBefore = player.soundFigures().lost;
    player.seek(0);
    const std::vector<float> played = speakersDuring(folder.filePath("played.wav"), 3, [&] {
        player.play();
        waitForEvents([&] { return player.isClockedByAudio() && player.currentTime() > 1; }, 6000);
    });
    EXPECT_TRUE(player.isClockedByAudio()) << "the picture follows the sound again";
    EXPECT_EQ(player.soundFigures().lost, lostBefore) << "the device counted as gone";
    // The clip's tone, amplitude 0.2: RMS 0.2 / √2 wherever it plays.
    EXPECT_GT(rms(played), 0.05) << "the speakers played nothing of ours";
    player.pause();
}

struct SlowOpening {
    const char* name;
    int seeks;  // seeks while the stream opens
    int opened; // streams the device may open in all
};

class PlayerSlowOpening : public testing::TestWithParam<SlowOpening> {};

// A stream that takes longer than the picture waits is waited for once: it is kept when it opens
// and the sound joins the picture where it ran on alone, never taking it back, on a busy machine
// too; orders that came meanwhile and are over open no stream of their own (scrubbing while the
// device is busy).
TEST_P(PlayerSlowOpening, IsWaitedForOnceAndOnlyForTheLatestOrder)
{
    const SlowOpening& slow = GetParam();
    QTemporaryDir folder {QDir::homePath() + "/slow-XXXXXX"};
    const Result<MediaComposition> item = toneItem(folder, {"red", "green", "blue", "white", "gray", "red"});
    ASSERT_TRUE(item.ok()) << item.error().message.toStdString();

    PreviewPlayer player;
    player.setItem(item.value());
    player.stallSoundOpening(1500);
    const BusyProcessors busy;
    player.play();
    for (int i = 0; i < slow.seeks; ++i) {
        QTest::qWait(30);
        player.seek(0.1 * i);
    }
    // From the last order on: the picture runs alone, then the sound joins it.
    const TimeWatch watch(player);
    ASSERT_TRUE(waitForEvents([&] { return player.isClockedByAudio(); }, 10000)) << "the sound joins";
    QTest::qWait(500);
    EXPECT_TRUE(player.isClockedByAudio());
    EXPECT_LT(watch.back(), 0.01) << "the sound took the picture back; now at " << player.currentTime();
    EXPECT_LE(player.soundFigures().opened, slow.opened);
    EXPECT_EQ(player.soundFigures().restarts, 0);
    player.pause();
}

INSTANTIATE_TEST_SUITE_P(Orders, PlayerSlowOpening,
    testing::Values(SlowOpening {"kept", 0, 1}, SlowOpening {"scrubbed", 10, 2}),
    [](const testing::TestParamInfo<SlowOpening>& info) { return std::string(info.param.name); });

} // namespace
