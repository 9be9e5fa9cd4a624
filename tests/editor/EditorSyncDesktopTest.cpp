// The editor's preview on a machine half of whose processors are kept busy: a clip that flashes
// white and beeps at every whole second is played in the real editor, the speakers' monitor
// is recorded and every picture the preview paints is noted with its time.
#include "editor/PlayerSurface.h"
#include "editor/VideoEditor.h"
#include "platform/MonotonicClock.h"
#include "platform/media/PreviewPlayer.h"
#include "support/AvSyncProbe.h"
#include "support/BusyProcessors.h"
#include "support/EventWait.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

namespace {

const QString monitor = QStringLiteral("quobix_speakers.monitor");

// Calls `painted` whenever the watched widget is painted.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(std::function<void()> painted)
        : m_painted(std::move(painted))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted();
        return false;
    }

private:
    std::function<void()> m_painted;
};

struct SyncRun {
    AvSyncProbe::Offsets offsets;
    PreviewPlayer::SoundFigures figures;
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps;
    std::int64_t stalledAtUs = 0;
    std::int64_t endedAtUs = 0;
};

// Opens `files` in a real editor and plays them to the end with half the processors busy while the probe
// watches; `during` runs once `stallAt` seconds of play have passed.
SyncRun playWatched(
    const QStringList& files, double stallAt = -1, const std::function<void(PreviewPlayer&)>& stall = {})
{
    SyncRun run;
    VideoEditor editor;
    bool loaded = false;
    editor.onLoaded = [&](bool ok) { loaded = ok; };
    if (files.size() == 1)
        editor.open(files.first(), VideoEditor::Replace::confirmed);
    else
        editor.open(files, QStringLiteral("Два клипа"), VideoEditor::Replace::confirmed);
    EXPECT_TRUE(waitForEvents([&] { return loaded; }, 30000));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.window()));
    auto* player = qobject_cast<PreviewPlayer*>(editor.player());
    EXPECT_NE(player, nullptr);
    if (!player || !loaded)
        return run;
    PlayerSurface* surface = editor.surface();
    EXPECT_TRUE(waitForEvents([&] { return !player->frame().isNull(); }, 10000));

    // The picture as the player presents it: every paint of the surface, bright or dark.
    AvSyncProbe probe;
    EXPECT_EQ(probe.start(monitor), "");
    PaintWatch watch([&] {
        const QImage frame = player->frame();
        const bool bright
            = !frame.isNull() && frame.pixelColor(frame.width() / 2, frame.height() / 2).lightness() > 200;
        probe.notePicture(MonotonicClock::nowUs(), bright);
    });
    surface->installEventFilter(&watch);
    BusyProcessors busy;
    QTest::qWait(300);
    const std::int64_t playedAtUs = MonotonicClock::nowUs();
    editor.togglePlay();
    EXPECT_TRUE(player->isPlaying());
    bool stalled = stallAt < 0;
    EXPECT_TRUE(waitForEvents(
        [&] {
            if (!stalled && player->currentTime() >= stallAt) {
                stalled = true;
                run.stalledAtUs = MonotonicClock::nowUs();
                stall(*player);
            }
            return !player->isPlaying();
        },
        int(player->duration() * 1000) + 20000));
    run.endedAtUs = MonotonicClock::nowUs();
    QTest::qWait(300);
    probe.stop();
    run.offsets = probe.offsets(playedAtUs);
    run.figures = player->soundFigures();
    run.gaps = soundGaps(probe, 30);
    // Two clips make an unsaved project: closed without the question a person would answer.
    editor.closeWindow();
    return run;
}

std::string describe(const SyncRun& run)
{
    std::string text = "beeps " + std::to_string(run.offsets.beeps) + ", flashes " + std::to_string(run.offsets.flashes)
        + ", underflows " + std::to_string(run.figures.underflows) + ", restarts "
        + std::to_string(run.figures.restarts) + ", starved frames " + std::to_string(run.figures.starvedFrames)
        + "; offsets ms:";
    for (double o : run.offsets.offsetsMs)
        text += " " + std::to_string(int(std::lround(o)));
    // With a hum under the beeps, the gaps in the sound over 30 ms, from the hold-up on.
    if (run.stalledAtUs) {
        text += "; gaps ms after the hold-up:";
        for (const auto& [from, to] : run.gaps)
            text += " " + std::to_string((from - run.stalledAtUs) / 1000) + ".."
                + std::to_string((to - run.stalledAtUs) / 1000);
    }
    return text;
}

// Beeps and flashes keep step: half the beeps are heard within 40 ms of their flash (so a
// constant offset of the sound fails however the load falls) and every beep within 80 ms. A busy
// machine may put one beep off further (a late wake-up of the painter or of the sound device's
// thread, seen at 104 ms on two busy processors), never more than 150 ms, and never two.
void expectEveryBeepInStep(const SyncRun& run)
{
    EXPECT_LE(run.offsets.medianAbsMs(), 40) << describe(run);
    std::vector<double> worst;
    for (double o : run.offsets.offsetsMs)
        worst.push_back(std::abs(o));
    std::sort(worst.begin(), worst.end(), std::greater<>());
    if (!worst.empty()) {
        EXPECT_LE(worst[0], 150) << "the worst beep: " << describe(run);
    }
    if (worst.size() > 1) {
        EXPECT_LE(worst[1], 80) << "a second beep off: " << describe(run);
    }
}

TEST(PlayerSync, EveryBeepIsHeardWithItsFlashWhileHalfTheProcessorsAreBusy)
{
    QTemporaryDir folder {QDir::homePath() + "/sync-XXXXXX"};
    const QString clip = folder.filePath("flash.mp4");
    ASSERT_EQ(makeFlashBeepClip(clip, 18, "1280x720", 30), "");
    const SyncRun run = playWatched({clip});
    // Beeps at 0 … 17 s; the one at 0 may start with the stream, before the clock runs.
    EXPECT_GE(run.offsets.beeps, 17) << describe(run);
    EXPECT_LE(run.offsets.beeps, 18) << describe(run);
    // A busy machine may drop a flash's frames (the picture drops rather than lags).
    EXPECT_GE(run.offsets.offsetsMs.size(), 15u) << describe(run);
    expectEveryBeepInStep(run);
    EXPECT_EQ(run.figures.lost, 0) << describe(run);
}

struct Stall {
    const char* name;
    std::function<void(PreviewPlayer&)> apply;
    int ms;           // how long after it was asked the hold-up ends
    int backWithinMs; // how soon after that the sound is heard again
    int beepsLost;    // beeps that may fall into its gap: skipped sound is never played late
};

class PlayerStall : public testing::TestWithParam<Stall> {};

// A device that runs dry because its feed is held up: the sound comes back within 100 ms of
// the hold-up's end (plus the 20 ms a pull may wait for its turn), in step with the picture.
// A mixing held up longer than its lead: the device plays on and the sound skips ahead to the
// clock, so it comes back once the device has played what it held (its buffer, 150 ms), in
// step.
TEST_P(PlayerStall, TheSoundComesBackInStepSoonAfter)
{
    const Stall& stall = GetParam();
    QTemporaryDir folder {QDir::homePath() + "/stall-XXXXXX"};
    const QString clip = folder.filePath("hum.mp4");
    ASSERT_EQ(makeFlashBeepClip(clip, 9, "640x360", 30, 0.03), "");
    const SyncRun run = playWatched({clip}, 3.4, stall.apply);
    EXPECT_GE(run.offsets.beeps, 9 - stall.beepsLost) << describe(run);
    // The first beep's flash was on screen before the play (see offsets()).
    EXPECT_GE(int(run.offsets.offsetsMs.size()), 7 - stall.beepsLost) << describe(run);
    expectEveryBeepInStep(run);
    // The gap the hold-up left: the first that ends after it was asked (a later short cut is not
    // where the sound came back). After it no dropout: a busy machine may still cut a few
    // milliseconds out, never the sound.
    const auto holdUp
        = std::find_if(run.gaps.begin(), run.gaps.end(), [&](const auto& gap) { return gap.second > run.stalledAtUs; });
    ASSERT_TRUE(holdUp != run.gaps.end() && holdUp->first < run.stalledAtUs + 2'000'000)
        << "the hold-up left no gap: " << describe(run);
    const std::int64_t backUs = holdUp->second - run.stalledAtUs;
    EXPECT_LE(backUs, (stall.ms + stall.backWithinMs) * 1000) << describe(run);
    for (auto gap = std::next(holdUp); gap != run.gaps.end(); ++gap) {
        if (gap->first < run.endedAtUs - 300'000) {
            EXPECT_LT(gap->second - gap->first, 150'000) << "a dropout after the hold-up: " << describe(run);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stalls, PlayerStall,
    testing::Values(Stall {"device", [](PreviewPlayer& p) { p.stallSoundFeed(300); }, 300, 120, 0},
        Stall {"mixing", [](PreviewPlayer& p) { p.stallSoundMixing(700); }, 700, 230, 1}),
    [](const testing::TestParamInfo<Stall>& info) { return std::string(info.param.name); });

TEST(PlayerSync, PlaysAcrossACutBetweenClipsOfDifferentFrameRates)
{
    QTemporaryDir folder {QDir::homePath() + "/rates-XXXXXX"};
    const QString slow = folder.filePath("a.mp4");
    const QString fast = folder.filePath("b.mp4");
    ASSERT_EQ(makeFlashBeepClip(slow, 4, "640x360", 24), "");
    ASSERT_EQ(makeFlashBeepClip(fast, 4, "640x360", 60), "");
    const SyncRun run = playWatched({slow, fast});
    // Beeps at 0 … 7 s; the first has no flash of its own: the still picture was bright before.
    EXPECT_GE(run.offsets.beeps, 7) << describe(run);
    EXPECT_GE(run.offsets.offsetsMs.size(), 6u) << describe(run);
    expectEveryBeepInStep(run);
}

} // namespace
