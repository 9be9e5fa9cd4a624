// A recording with a separate microphone track in the headless desktop: the microphone is a
// source that re-maps the null output's monitor, so a beep played into that output reaches
// both the microphone and the computer's sound.
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "platform/AudioInputs.h"
#include "platform/Folders.h"
#include "recording/MicTrack.h"
#include "recording/Recorder.h"
#include "support/ChildProcess.h"
#include "support/DesktopRect.h"
#include "support/MediaFixtures.h"
#include "support/XTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTest>

#include <qcorotask.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

ChildResult pactl(const QStringList& arguments)
{
    return runProgram(QStringLiteral("pactl"), arguments, QProcessEnvironment::systemEnvironment(), 10000);
}

// Mono samples of sound track `track` of the file, via ffmpeg.
std::vector<float> trackSamples(const QString& path, int track)
{
    const QString raw = path + QStringLiteral(".%1.f32").arg(track);
    if (!runFfmpeg({"-v", "error", "-i", path, "-map", QStringLiteral("0:a:%1").arg(track), "-ac", "1", "-ar", "48000",
                       "-f", "f32le", raw})
             .isEmpty())
        return {};
    QFile file(raw);
    std::vector<float> samples;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        samples.resize(std::size_t(bytes.size()) / sizeof(float));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    }
    file.remove();
    return samples;
}

double onsetSec(const std::vector<float>& samples)
{
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.1f)
            return double(i) / 48000;
    }
    return -1;
}

} // namespace

TEST(MicTrackDesktop, TheMicrophoneIsTheFirstSoundTrackAndKeepsTimeWithTheSystemSound)
{
    RecSettings::registerDefaults();
    const ChildResult sink = pactl({QStringLiteral("get-default-sink")});
    ASSERT_TRUE(sink.finished && sink.exitCode == 0) << sink.err.toStdString();
    const ChildResult loaded = pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
        QStringLiteral("source_name=quobix_track_mic"),
        QStringLiteral("master=") + QString::fromUtf8(sink.out).trimmed() + QStringLiteral(".monitor"),
        QStringLiteral("source_properties=device.description=Track")});
    ASSERT_TRUE(loaded.finished && loaded.exitCode == 0) << loaded.err.toStdString();
    const QString module = QString::fromUtf8(loaded.out).trimmed();
    PrefStore::shared().set(PrefKey::recMicDevice, QStringLiteral("quobix_track_mic"));
    PrefStore::shared().set(PrefKey::recTracks, true);
    ASSERT_TRUE(XTools::waitUntil([] {
        const auto device = RecSettings::micDevice();
        return device && device->id == QStringLiteral("quobix_track_mic");
    }));

    // The null output renders in short blocks only while someone listens closely.
    QProcess listener;
    listener.setStandardOutputFile(QProcess::nullDevice());
    listener.start(QStringLiteral("parec"), {"--latency-msec=10", "--device=@DEFAULT_MONITOR@"});
    ASSERT_TRUE(listener.waitForStarted());
    const QString beep = Folders::caches() + QStringLiteral("/mic-track-beep.wav");
    ASSERT_EQ(runFfmpeg({"-v", "error", "-f", "lavfi", "-i",
                  "aevalsrc=if(between(t\\,0.3\\,0.6)\\,0.6*sin(2*PI*1000*t)\\,0)|"
                  "if(between(t\\,0.3\\,0.6)\\,0.6*sin(2*PI*1000*t)\\,0):s=48000:d=1",
                  beep}),
        "");
    QTest::qWait(1500);

    Recorder recorder;
    auto started = QCoro::waitFor(
        recorder.start(RecordTarget::area(desktopOf(QRect(0, 0, 160, 120))), true, true, std::nullopt));
    ASSERT_TRUE(started.ok()) << started.error().description().toStdString();
    QTest::qWait(1000);
    QProcess player;
    player.start(QStringLiteral("paplay"), {beep});
    ASSERT_TRUE(player.waitForFinished(10000));
    QTest::qWait(800);
    auto stopped = QCoro::waitFor(recorder.stop());
    listener.kill();
    listener.waitForFinished();
    pactl({QStringLiteral("unload-module"), module});
    PrefStore::shared().remove(PrefKey::recMicDevice);
    PrefStore::shared().remove(PrefKey::recTracks);
    ASSERT_TRUE(stopped.ok()) << stopped.error().description().toStdString();
    const QString file = stopped.value().base;

    const QJsonArray streams = probeMedia(file)["streams"].toArray();
    ASSERT_EQ(streams.size(), 3) << "a picture, the microphone and the computer's sound";
    EXPECT_EQ(streams[0].toObject()["codec_type"].toString(), "video");
    EXPECT_EQ(streams[1].toObject()["channels"].toInt(), 1) << "the microphone is the first sound track";
    EXPECT_EQ(streams[2].toObject()["channels"].toInt(), 2);
    EXPECT_FALSE(QFile::exists(MicTrack::fileFor(file))) << "the microphone file stayed after the merge";
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
        QStringList());

    const double mic = onsetSec(trackSamples(file, 0));
    const double system = onsetSec(trackSamples(file, 1));
    ASSERT_GT(mic, 0.5) << "no beep on the microphone track";
    ASSERT_GT(system, 0.5) << "no beep on the computer's sound";
    EXPECT_LT(std::abs(mic - system), 1.0 / 30) << "microphone at " << mic << " s, system sound at " << system << " s";
}

// With the sound server's default input set to an output's monitor there is no microphone: a
// recording with the microphone on records none, neither as a track of its own nor mixed in
// (the server's own default would be that monitor).
TEST(MicTrackDesktop, NoMicrophoneIsRecordedWhenTheDefaultInputIsAMonitor)
{
    RecSettings::registerDefaults();
    const ChildResult source = pactl({QStringLiteral("get-default-source")});
    const ChildResult sink = pactl({QStringLiteral("get-default-sink")});
    ASSERT_TRUE(source.exitCode == 0 && sink.exitCode == 0) << sink.err.toStdString();
    const QString before = QString::fromUtf8(source.out).trimmed();
    const QString monitor = QString::fromUtf8(sink.out).trimmed() + QStringLiteral(".monitor");
    ASSERT_EQ(pactl({QStringLiteral("set-default-source"), monitor}).exitCode, 0);
    PrefStore::shared().remove(PrefKey::recMicDevice);
    const auto restore = qScopeGuard([&] {
        pactl({QStringLiteral("set-default-source"), before});
        PrefStore::shared().remove(PrefKey::recTracks);
    });
    // Asking starts the watch of the sound server; the answer follows its change.
    ASSERT_TRUE(XTools::waitUntil([] {
        const std::optional<AudioInput> input = AudioInputs::systemDefault();
        return AudioInputs::isDefaultKnown() && !input;
    }));

    struct Case {
        const char* name;
        bool systemAudio;
        bool tracks;
        int streams; // the picture and the computer's sound, nothing of a microphone
    };
    const Case cases[] = {
        {"a track of its own beside the computer's sound", true, true, 2},
        {"the microphone alone, mixed into the stream", false, false, 1},
    };
    for (const Case& c : cases) {
        PrefStore::shared().set(PrefKey::recTracks, c.tracks);
        Recorder recorder;
        auto started = QCoro::waitFor(
            recorder.start(RecordTarget::area(desktopOf(QRect(0, 0, 160, 120))), true, c.systemAudio, std::nullopt));
        ASSERT_TRUE(started.ok()) << c.name << ": " << started.error().description().toStdString();
        QTest::qWait(1000);
        auto stopped = QCoro::waitFor(recorder.stop());
        ASSERT_TRUE(stopped.ok()) << c.name << ": " << stopped.error().description().toStdString();
        const QString file = stopped.value().base;
        const QJsonArray streams = probeMedia(file)["streams"].toArray();
        EXPECT_EQ(streams.size(), c.streams) << c.name;
        for (const QJsonValue& stream : streams) {
            if (stream.toObject()["codec_type"].toString() == "audio")
                EXPECT_EQ(stream.toObject()["channels"].toInt(), 2) << c.name << ": a microphone track";
        }
        EXPECT_FALSE(QFile::exists(MicTrack::fileFor(file))) << c.name;
        QFile::remove(file);
    }
}
