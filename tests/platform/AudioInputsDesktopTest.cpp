// The microphones as the sound server of the headless desktop lists them: a source that
// re-maps an output's monitor is a microphone, the monitor itself is not; the list follows the
// server through an outage.
#include "platform/AudioInputs.h"

#include "support/ChildProcess.h"
#include "support/FrozenSoundServer.h"
#include "support/SoundServerOutage.h"
#include "support/XTools.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QScopeGuard>

#include <cstdio>

namespace {

ChildResult pactl(const QStringList& arguments)
{
    return runProgram(QStringLiteral("pactl"), arguments, QProcessEnvironment::systemEnvironment(), 10000);
}

bool listed(const QString& id)
{
    for (const AudioInput& input : AudioInputs::all()) {
        if (input.id == id)
            return true;
    }
    return false;
}

TEST(AudioInputsDesktop, ARemappedMonitorIsAMicrophoneAndTheMonitorIsNot)
{
    const ChildResult info = pactl({QStringLiteral("get-default-sink")});
    ASSERT_TRUE(info.finished && info.exitCode == 0) << info.err.toStdString();
    const QString monitor = QString::fromUtf8(info.out).trimmed() + QStringLiteral(".monitor");

    const ChildResult loaded = pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
        QStringLiteral("source_name=quobix_remap_mic"), QStringLiteral("master=") + monitor,
        QStringLiteral("source_properties=device.description=Remapped")});
    ASSERT_TRUE(loaded.finished && loaded.exitCode == 0) << loaded.err.toStdString();
    const QString module = QString::fromUtf8(loaded.out).trimmed();

    EXPECT_TRUE(XTools::waitUntil([] { return listed(QStringLiteral("quobix_remap_mic")); }));
    for (const AudioInput& input : AudioInputs::all()) {
        EXPECT_FALSE(input.id.endsWith(QStringLiteral(".monitor"))) << input.id.toStdString();
        if (input.id == QStringLiteral("quobix_remap_mic"))
            EXPECT_EQ(input.name, QStringLiteral("Remapped"));
    }

    pactl({QStringLiteral("unload-module"), module});
    EXPECT_TRUE(XTools::waitUntil([] { return !listed(QStringLiteral("quobix_remap_mic")); }))
        << "an unplugged microphone leaves the list";
}

// A sound server that is away for longer than Qt's own watch waits for it: while it is away no
// microphone is listed, and those of the server that comes back are, one plugged in later too.
TEST(AudioInputsDesktop, TheListFollowsTheServerThroughALongOutage)
{
    AudioInputs::systemDefault();
    ASSERT_TRUE(
        XTools::waitUntil([] { return AudioInputs::isDefaultKnown() && listed(QStringLiteral("quobix_mic")); }));

    // What a listener reads when told.
    QList<QList<AudioInput>> told;
    const QMetaObject::Connection telling = QObject::connect(
        &AudioInputs::inputsWatch(), &AudioInputs::InputsWatch::changed, qApp, [&told] { told << AudioInputs::all(); });
    const auto disconnect = qScopeGuard([&] { QObject::disconnect(telling); });
    {
        SoundServerOutage outage;
        ASSERT_TRUE(outage.isKnown());
        outage.kill();
        EXPECT_TRUE(XTools::waitUntil([] { return AudioInputs::all().isEmpty(); })) << "a microphone of no server";
        EXPECT_TRUE(XTools::waitUntil([&] { return !told.isEmpty() && told.last().isEmpty(); }))
            << "the listeners are told that no microphone is left";
        // Qt's watch tries once more 3 s after the loss, and gives up.
        XTools::waitUntil([] { return false; }, 4000);
    }

    // Asked again, the watch reaches the server that is back.
    AudioInputs::all();
    EXPECT_TRUE(XTools::waitUntil([] { return listed(QStringLiteral("quobix_mic")); }))
        << "the desktop's own microphone after the outage";
    const ChildResult loaded = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
        QStringLiteral("source_name=quobix_late_mic"), QStringLiteral("description=Late")});
    ASSERT_TRUE(loaded.finished && loaded.exitCode == 0) << loaded.err.toStdString();
    const auto unload = qScopeGuard([module = QString::fromUtf8(loaded.out).trimmed()] {
        pactl({QStringLiteral("unload-module"), module});
    });
    EXPECT_TRUE(XTools::waitUntil([] { return listed(QStringLiteral("quobix_late_mic")); }))
        << "a microphone plugged in after the outage";
    EXPECT_TRUE(XTools::waitUntil([&] {
        return !told.isEmpty()
            && told.last().contains(AudioInput {QStringLiteral("quobix_late_mic"), QStringLiteral("Late")});
    })) << "the listeners are told of it";
}

std::optional<AudioInput> defaultWhenKnown()
{
    return AudioInputs::isDefaultKnown() ? AudioInputs::systemDefault() : std::nullopt;
}

// The default is the sound server's, as set in the sound settings; the answer follows each
// change without being asked for. The monitor of an output is no microphone even as the default.
TEST(AudioInputsDesktop, TheSystemDefaultFollowsTheSoundServersDefaultSource)
{
    const ChildResult was = pactl({QStringLiteral("get-default-source")});
    ASSERT_TRUE(was.finished && was.exitCode == 0) << was.err.toStdString();
    const QString before = QString::fromUtf8(was.out).trimmed();
    const ChildResult sink = pactl({QStringLiteral("get-default-sink")});
    const QString monitor = QString::fromUtf8(sink.out).trimmed() + QStringLiteral(".monitor");
    const ChildResult loaded = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
        QStringLiteral("source_name=quobix_second_mic"), QStringLiteral("description=Second")});
    ASSERT_TRUE(loaded.finished && loaded.exitCode == 0) << loaded.err.toStdString();
    const QString module = QString::fromUtf8(loaded.out).trimmed();
    const auto restore = qScopeGuard([&] {
        pactl({QStringLiteral("set-default-source"), before});
        pactl({QStringLiteral("unload-module"), module});
    });

    AudioInputs::systemDefault();
    ASSERT_TRUE(XTools::waitUntil([] { return AudioInputs::isDefaultKnown(); }));
    const std::optional<AudioInput> own = AudioInputs::systemDefault();
    ASSERT_TRUE(own.has_value()) << "the test desktop's own microphone";
    EXPECT_EQ(own->id, before);

    int told = 0;
    QObject::connect(
        &AudioInputs::inputsWatch(), &AudioInputs::InputsWatch::changed, qApp, [&told] { ++told; },
        Qt::SingleShotConnection);
    struct Case {
        QString source;
        std::optional<AudioInput> expected;
    };
    const Case cases[] = {
        {QStringLiteral("quobix_second_mic"),
            AudioInput {QStringLiteral("quobix_second_mic"), QStringLiteral("Second")}},
        {monitor, std::nullopt},
        {before, own},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(pactl({QStringLiteral("set-default-source"), c.source}).exitCode, 0) << c.source.toStdString();
        EXPECT_TRUE(XTools::waitUntil([&] { return defaultWhenKnown() == c.expected; })) << c.source.toStdString();
    }
    EXPECT_TRUE(XTools::waitUntil([&] { return told == 1; })) << "the main thread is told of a new default";

    // The answer is kept: with the server frozen, the call still returns it, and at once.
    ASSERT_EQ(pactl({QStringLiteral("set-default-source"), QStringLiteral("quobix_second_mic")}).exitCode, 0);
    ASSERT_TRUE(XTools::waitUntil(
        [] { return defaultWhenKnown() && defaultWhenKnown()->id == QStringLiteral("quobix_second_mic"); }));
    {
        FrozenSoundServer frozen;
        ASSERT_TRUE(frozen.frozen);
        QElapsedTimer took;
        took.start();
        const std::optional<AudioInput> kept = AudioInputs::systemDefault();
        const qint64 tookMs = took.elapsed();
        ASSERT_TRUE(kept.has_value()) << "the call asked the frozen server";
        EXPECT_EQ(kept->id, QStringLiteral("quobix_second_mic"));
        EXPECT_TRUE(AudioInputs::isDefaultKnown());
        EXPECT_LT(tookMs, 500) << "the call waited for the server";
        std::printf("the default input read in %lld ms with the server frozen\n", static_cast<long long>(tookMs));
    }
}

// A sound server that goes away leaves no microphone behind; the next ask reaches the one that
// comes back.
TEST(AudioInputsDesktop, TheDefaultIsNoneWhileTheServerIsAwayAndAskedAgainAfter)
{
    AudioInputs::systemDefault();
    ASSERT_TRUE(XTools::waitUntil([] { return defaultWhenKnown().has_value(); }));
    {
        SoundServerOutage outage;
        ASSERT_TRUE(outage.isKnown());
        outage.kill();
        EXPECT_TRUE(XTools::waitUntil([] { return AudioInputs::isDefaultKnown() && !AudioInputs::systemDefault(); }));
    }
    // The server is back with its own microphone as the default.
    EXPECT_TRUE(XTools::waitUntil([] {
        const std::optional<AudioInput> input = AudioInputs::systemDefault();
        return input && input->id == QStringLiteral("quobix_mic");
    }));
}

} // namespace
