// The preview player when its sound device goes away while it plays, or is slow to start.
#include "platform/media/PreviewPlayer.h"
#include "support/EventWait.h"
#include "support/MediaFixtures.h"
#include "video/CutSource.h"
#include "video/VideoCut.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A clip of one colour a second with a tone, built into a composition of the whole clip.
struct ToneClip {
    QTemporaryDir folder {QDir::homePath() + "/device-XXXXXX"};
    std::optional<MediaComposition> composition;

    explicit ToneClip(const QStringList& colours)
    {
        const QString clip = folder.filePath("tone.mp4");
        EXPECT_EQ(makeColourClip(clip, colours, "320x240", 30, 440, 0.2), "");
        Result<CutSource, CutError> source = CutSource::load(clip);
        if (!source.ok())
            return;
        const CutSource& s = source.value();
        Result<CutBuild, CutError> built = VideoCut::build({s}, {CutClip {0, s.start, s.end, 0}});
        if (built.ok())
            composition = built.value().composition;
    }
};

// Holds the player's opening of its sound device until let go, as a sound server that takes
// its time would; let go at the latest when it is destroyed (declare it after the player).
class OpeningGate {
public:
    ~OpeningGate()
    {
        letGo();
        if (m_timer.joinable())
            m_timer.join();
    }
    std::function<void()> gate()
    {
        return [state = m_state] {
            std::unique_lock lock(state->mutex);
            state->entered = true;
            state->wake.notify_all();
            state->wake.wait(lock, [&] { return state->open; });
        };
    }
    bool entered() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->entered;
    }
    void letGo()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->open = true;
        m_state->wake.notify_all();
    }
    // Lets go after `ms` on a thread of its own, so that a caller waiting for the device
    // cannot wait for ever.
    void letGoIn(int ms)
    {
        m_timer = std::thread([state = m_state, ms] {
            std::unique_lock lock(state->mutex);
            state->wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return state->open; });
            state->open = true;
            state->wake.notify_all();
        });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool entered = false;
        bool open = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_timer;
};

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
        return m_back;
    }
    ~SpeakersGone() { plugBack(); }

private:
    bool m_back = false;
};

// Without a device the picture plays on to the end by itself; the next play finds the device
// again and follows its sound.
TEST(PlayerDevice, APlayOutlivesItsDeviceAndTheNextPlayUsesTheNewOne)
{
    QTemporaryDir folder {QDir::homePath() + "/device-XXXXXX"};
    const QString clip = folder.filePath("tone.mp4");
    ASSERT_EQ(makeColourClip(clip, {"red", "green", "blue", "white", "gray"}, "320x240", 30, 440, 0.2), "");
    Result<CutSource, CutError> source = CutSource::load(clip);
    ASSERT_TRUE(source.ok());
    const CutSource& s = source.value();
    Result<CutBuild, CutError> built = VideoCut::build({s}, {CutClip {0, s.start, s.end, 0}});
    ASSERT_TRUE(built.ok());

    PreviewPlayer player;
    player.setItem(built.value().composition);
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
    ASSERT_TRUE(waitForEvents([&] { return player.currentTime() > 1.5; }, 10000));
    EXPECT_TRUE(player.isClockedByAudio()) << "the device is tried again";
    player.pause();
}

// Pausing, seeking, changing and clearing the item never wait for a device that is still
// opening; once it opens, the player plays from where it was last told.
TEST(PlayerDevice, OrdersReturnWhileTheDeviceIsStillOpening)
{
    ToneClip clip({"red", "green", "blue", "white", "gray"});
    ASSERT_TRUE(clip.composition);
    PreviewPlayer player;
    OpeningGate opening;
    player.holdSoundOpening(opening.gate());
    player.setItem(*clip.composition);
    player.play();
    ASSERT_TRUE(waitForEvents([&] { return opening.entered(); }, 5000));
    // Without this a player that waited for the device would wait for ever.
    opening.letGoIn(3000);

    const struct {
        const char* name;
        std::function<void()> order;
    } orders[] = {
        {"seek while playing", [&] { player.seek(1.5); }},
        {"pause", [&] { player.pause(); }},
        {"play", [&] { player.play(); }},
        {"a new item while playing", [&] { player.setItem(*clip.composition); }},
        {"seek again", [&] { player.seek(2); }},
        {"clear", [&] { player.clearItem(); }},
    };
    for (const auto& o : orders) {
        QElapsedTimer took;
        took.start();
        o.order();
        EXPECT_LT(took.elapsed(), 300) << o.name << " waited for the device";
    }
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentTime(), 0);

    opening.letGo();
    player.holdSoundOpening({});
    player.setItem(*clip.composition);
    player.seek(1);
    player.play();
    ASSERT_TRUE(waitForEvents([&] { return player.isClockedByAudio(); }, 10000)) << "the sound never started";
    EXPECT_NEAR(player.currentTime(), 1, 0.5) << "played from where it was last told";
    player.pause();
}

// A device that does not start holds the picture half a second at most; then the picture runs
// on by itself, and the sound, once the device starts, joins it where it stands.
TEST(PlayerDevice, ADeviceThatDoesNotStartHoldsThePictureHalfASecondAtMost)
{
    ToneClip clip({"red", "green", "blue", "white", "gray", "cyan"});
    ASSERT_TRUE(clip.composition);
    PreviewPlayer player;
    OpeningGate opening;
    player.holdSoundOpening(opening.gate());
    player.setItem(*clip.composition);
    ASSERT_TRUE(waitForEvents([&] { return !player.frame().isNull(); }, 10000));

    QElapsedTimer sincePlay;
    sincePlay.start();
    player.play();
    ASSERT_TRUE(waitForEvents([&] { return player.currentTime() > 0; }, 3000)) << "the clock waits for the device";
    EXPECT_LE(sincePlay.elapsed(), 600);
    ASSERT_TRUE(waitForEvents([&] { return player.frameTime() > 0; }, 3000)) << "the picture waits for the device";
    // The picture's first move is due 1/30 s after the clock moves; drawing it takes a little.
    EXPECT_LE(sincePlay.elapsed(), 500 + 33 + 250);
    EXPECT_TRUE(opening.entered());

    // On by itself, at the pace of the wall clock.
    waitForEvents([] { return false; }, 1000);
    const double alone = sincePlay.elapsed() / 1000.0 - 0.5;
    EXPECT_NEAR(player.currentTime(), alone, 0.1);
    EXPECT_FALSE(player.isClockedByAudio());

    // The device starts late: the sound takes over where the picture stands, never back.
    opening.letGo();
    double last = player.currentTime();
    double worstStepBack = 0;
    const bool followed = waitForEvents(
        [&] {
            const double now = player.currentTime();
            worstStepBack = std::max(worstStepBack, last - now);
            last = now;
            return player.isClockedByAudio();
        },
        5000);
    ASSERT_TRUE(followed) << "the late sound never started";
    waitForEvents([] { return false; }, 500);
    EXPECT_LT(worstStepBack, 0.05) << "the picture jumped back to the sound";
    EXPECT_NEAR(player.currentTime(), sincePlay.elapsed() / 1000.0 - 0.5, 0.1) << "the sound joined the picture";
    EXPECT_TRUE(player.isClockedByAudio());
    player.pause();
}

} // namespace
