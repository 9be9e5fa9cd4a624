// The recording control bar on the headless desktop's window manager: a close asked for by the
// desktop (as `wmctrl -c` asks it) leaves the bar of a screen recording and the bar of a voice
// note on screen; only their owner takes them away.
#include "record-ui/BarPanel.h"
#include "record-ui/RecordControls.h"
#include "record-ui/VoiceRecorder.h"

#include "app/controls/Toast.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "platform/Screens.h"
#include "support/EventWait.h"
#include "support/XTools.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

bool onScreen(QWidget* window)
{
    return window && window->isVisible() && XTools::windowState(window->winId()).viewable;
}

// Asks the window manager to close `window` and gives it time to do so.
void closeByDesktop(QWidget* window)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The manager takes the window on once it is mapped; a request before that is lost.
    QTest::qWait(300);
    ASSERT_TRUE(XTools::askWindowManagerToClose(window->winId()));
    waitForEvents([&] { return !window->isVisible(); }, 1500);
}

TEST(ControlBar, TheDesktopCannotCloseTheBarOfARecording)
{
    // The request itself works: an ordinary tool window goes.
    QWidget plain;
    plain.setWindowFlags(Qt::Tool);
    plain.setAttribute(Qt::WA_QuitOnClose, false);
    plain.resize(200, 60);
    plain.show();
    closeByDesktop(&plain);
    EXPECT_FALSE(plain.isVisible()) << "the window manager did not pass the close on";

    const std::optional<ScreenInfo> screen = Screens::primary();
    ASSERT_TRUE(screen);
    RecordControls controls;
    int stops = 0;
    controls.onStop = [&] { ++stops; };
    controls.show(*screen, true);
    BarPanel* bar = controls.panel();
    ASSERT_NE(bar, nullptr);
    closeByDesktop(bar);
    EXPECT_EQ(controls.panel(), bar);
    EXPECT_TRUE(onScreen(bar)) << "the bar went with the recording still running";

    // The owner still takes it away.
    controls.hide();
    EXPECT_EQ(controls.panel(), nullptr);
}

TEST(ControlBar, TheDesktopCannotCloseTheBarOfAVoiceNote)
{
    class Silent : public AudioCapture {
    public:
        void stop() override {}
        bool hasFailed() const override { return false; }
    };
    QTemporaryDir folder;
    PrefStore::shared().set(PrefKey::recFolder, folder.path());
    VoiceRecorder::Parts parts;
    parts.device = [] { return std::optional<AudioInput>(AudioInput {"mute", "Немой"}); };
    parts.opener = [](const QString&, AudioCapture::Sink) -> Result<std::unique_ptr<AudioCapture>> {
        return std::unique_ptr<AudioCapture>(new Silent);
    };
    VoiceRecorder voice(std::move(parts));
    voice.start();
    ASSERT_TRUE(waitForEvents([&] { return voice.hasCapture() && !voice.busy(); }));
    BarPanel* bar = voice.controls().panel();
    ASSERT_NE(bar, nullptr);
    closeByDesktop(bar);
    EXPECT_EQ(voice.controls().panel(), bar);
    EXPECT_TRUE(onScreen(bar)) << "the note's bar went while the note records";
    EXPECT_TRUE(voice.hasCapture());

    voice.stop();
    ASSERT_TRUE(waitForEvents([&] { return !voice.isActive(); }));
    EXPECT_EQ(voice.controls().panel(), nullptr) << "stopping the note takes its bar away";
    PrefStore::shared().remove(PrefKey::recFolder);
    if (QWidget* toast = Toast::current())
        toast->close();
}

} // namespace
