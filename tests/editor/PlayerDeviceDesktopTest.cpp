// The preview player when its sound device goes away while it plays.
#include "platform/media/PreviewPlayer.h"
#include "support/EventWait.h"
#include "support/MediaFixtures.h"
#include "video/CutSource.h"
#include "video/VideoCut.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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

} // namespace
