// The wait for the system's default microphone, against the sound server of the headless desktop.
#include "app/prefs/RecSettings.h"

#include "support/FrozenSoundServer.h"
#include "support/SoundServerOutage.h"
#include "support/XTools.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <qcorotask.h>

#include <optional>

namespace {

// Changes of the microphones and of the default may be told one right after the other, before
// the wait has seen the first: the wait ends once, when the default is known or its time is up,
// and what is told after it is nothing to it.
TEST(RecSettingsDesktop, TheWaitForTheDefaultEndsOnceWhateverIsToldTogether)
{
    AudioInputs::systemDefault();
    ASSERT_TRUE(XTools::waitUntil([] { return AudioInputs::isDefaultKnown(); }));
    // The watch loses the server, and the next ask reaches one that answers nothing.
    {
        SoundServerOutage outage;
        ASSERT_TRUE(outage.isKnown());
        outage.kill();
        ASSERT_TRUE(XTools::waitUntil([] { return AudioInputs::isDefaultKnown() && !AudioInputs::systemDefault(); }));
        ASSERT_TRUE(XTools::waitUntil([] { return AudioInputs::isDefaultKnown(); }));
    }
    std::optional<FrozenSoundServer> frozen;
    frozen.emplace();
    ASSERT_TRUE(frozen->frozen);

    int ended = 0;
    QElapsedTimer took;
    took.start();
    [](int& ended) -> QCoro::Task<> {
        co_await RecSettings::defaultInputKnown();
        ++ended;
    }(ended);
    ASSERT_EQ(ended, 0) << "the default was known before the wait";
    Q_EMIT AudioInputs::inputsWatch().changed();
    Q_EMIT AudioInputs::inputsWatch().changed();
    EXPECT_TRUE(XTools::waitUntil([&] { return ended > 0; }, 3000));
    EXPECT_GE(took.elapsed(), 1400) << "the wait ended before the default was known";
    XTools::waitUntil([] { return false; }, 200);
    EXPECT_EQ(ended, 1);

    // The server that answers again is heard.
    frozen.reset();
    EXPECT_TRUE(XTools::waitUntil([] {
        const std::optional<AudioInput> input = AudioInputs::systemDefault();
        return input && input->id == QStringLiteral("quobix_mic");
    }));
}

} // namespace
