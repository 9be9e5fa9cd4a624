#include "editor/CutTimeline.h"
#include "editor/TimelineScroll.h"
#include "platform/media/PreviewPlayer.h"
#include "support/EventWait.h"
#include "support/MediaFixtures.h"
#include "support/XTools.h"
#include "video/CutSource.h"
#include "video/VideoCut.h"

#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The loudest half second: the window of the recording where the sound played.
double loudestRms(const std::vector<float>& samples)
{
    double best = 0;
    const size_t window = 24000;
    for (size_t from = 0; from + window <= samples.size(); from += 4800)
        best = std::max(
            best, rms(std::vector<float>(samples.begin() + long(from), samples.begin() + long(from + window))));
    return best;
}

TEST(PlayerSound, PlaysTheToneAtItsGainAndTheTrimPlayerStaysSilent)
{
    QTemporaryDir folder {QDir::homePath() + "/sound-XXXXXX"};
    const QString clip = folder.filePath("tone.mp4");
    ASSERT_EQ(makeColourClip(clip, {"red", "green", "blue", "white"}, "160x120", 30, 440, 0.5), "");
    Result<CutSource, CutError> source = CutSource::load(clip);
    ASSERT_TRUE(source.ok());
    const CutSource& s = source.value();
    Result<CutBuild, CutError> built = VideoCut::build({s}, {CutClip {0, s.start, s.end, -6}});
    ASSERT_TRUE(built.ok());

    PreviewPlayer player;
    player.setItem(built.value().composition);
    bool clockedByAudio = false;
    const std::vector<float> played = speakersDuring(folder.filePath("played.wav"), 3, [&] {
        player.play();
        waitForEvents([&] { return !player.isPlaying() || player.currentTime() > 1; }, 6000);
        clockedByAudio = player.isClockedByAudio();
        waitForEvents([&] { return !player.isPlaying(); }, 6000);
    });
    EXPECT_TRUE(clockedByAudio) << "the sound device leads while it plays";
    // A sine of amplitude 0.5 at -6 dB: amplitude 0.25, RMS 0.25 / √2.
    EXPECT_NEAR(loudestRms(played), 0.25 / std::sqrt(2.0), 0.03);
    EXPECT_DOUBLE_EQ(player.currentTime(), player.duration());

    PreviewPlayer trim(PreviewPlayer::Sound::muted);
    trim.setItem(built.value().composition);
    const std::vector<float> silent = speakersDuring(folder.filePath("silent.wav"), 2, [&] {
        trim.play();
        QTest::qWait(1500);
        trim.pause();
    });
    EXPECT_LT(loudestRms(silent), 0.005);
}

TEST(TimelineDrag, ADragPastTheEdgeScrollsTheTimelineAlong)
{
    TimelineScroll scroll;
    auto* timeline = new CutTimeline;
    scroll.setWidget(timeline);
    scroll.resize(400, 202);
    scroll.move(100, 200);
    timeline->clips = {{0, 0, 60, 0}};
    timeline->spans = {{0, 60}};
    timeline->zoom = 8;
    double scrubbed = -1;
    bool ended = false;
    timeline->onScrub = [&](double t) { scrubbed = t; };
    timeline->onScrubEnd = [&] { ended = true; };
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    timeline->relayout();
    ASSERT_GT(timeline->width(), 2000);
    QScrollBar* bar = scroll.horizontalScrollBar();
    ASSERT_EQ(bar->value(), 0);

    const QPoint start = scroll.viewport()->mapToGlobal(QPoint(100, 10));
    const QPoint outside = scroll.viewport()->mapToGlobal(QPoint(460, 10));
    ASSERT_TRUE(XTools::movePointer(start));
    ASSERT_TRUE(XTools::xdotool({"mousedown", "1"}));
    ASSERT_TRUE(XTools::movePointer(start + QPoint(150, 0)));
    ASSERT_TRUE(XTools::movePointer(outside));
    const double before = scrubbed;
    EXPECT_TRUE(XTools::waitUntil([&] { return bar->value() > 300; }, 5000)) << bar->value();
    EXPECT_GT(scrubbed, before) << "the scrub follows the scrolled view";
    ASSERT_TRUE(XTools::xdotool({"mouseup", "1"}));
    EXPECT_TRUE(XTools::waitUntil([&] { return ended; }));
    const int stopped = bar->value();
    QTest::qWait(200);
    EXPECT_EQ(bar->value(), stopped) << "no scrolling after the release";
}

} // namespace
