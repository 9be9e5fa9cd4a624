// The microphones as the sound server of the headless desktop lists them: a source that
// re-maps an output's monitor is a microphone, the monitor itself is not.
#include "platform/AudioInputs.h"

#include "support/ChildProcess.h"
#include "support/XTools.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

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

// The default is the sound server's, as set in the sound settings, read anew each time; the
// monitor of an output is no microphone even as the default.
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

    struct Case {
        QString source;
        std::optional<AudioInput> expected;
    };
    const Case cases[] = {
        {QStringLiteral("quobix_second_mic"),
            AudioInput {QStringLiteral("quobix_second_mic"), QStringLiteral("Second")}},
        {monitor, std::nullopt},
        {before, AudioInputs::systemDefault()},
    };
    ASSERT_TRUE(cases[2].expected.has_value()) << "the test desktop's own microphone";
    EXPECT_EQ(cases[2].expected->id, before);
    for (const Case& c : cases) {
        ASSERT_EQ(pactl({QStringLiteral("set-default-source"), c.source}).exitCode, 0) << c.source.toStdString();
        EXPECT_EQ(AudioInputs::systemDefault(), c.expected) << c.source.toStdString();
    }
    pactl({QStringLiteral("set-default-source"), before});
    pactl({QStringLiteral("unload-module"), module});
}

} // namespace
