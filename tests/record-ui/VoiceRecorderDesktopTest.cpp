// Voice notes on the headless desktop's sound server: two microphones (pipe sources) that hear
// different tones, the note's bar, its file
// judged by ffprobe and ffmpeg, and the clipboard read back with xclip.
#include "record-ui/VoiceRecorder.h"

#include "app/controls/Toast.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "record-ui/BarPanel.h"
#include "record-ui/MicPicker.h"
#include "record-ui/RecordControls.h"
#include "support/ChildProcess.h"
#include "support/EventWait.h"
#include "support/MediaFixtures.h"
#include "support/ToastText.h"
#include "support/XTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

ChildResult pactl(const QStringList& arguments)
{
    return runProgram("pactl", arguments, QProcessEnvironment::systemEnvironment(), 10000);
}

// A microphone that hears exactly what the test plays into it: a pipe source of the sound
// server, fed with tones by ffmpeg. Nothing is heard while nothing is played, so the note's
// length is the sound played, whatever the wall clock did.
class PipeMicrophone {
public:
    PipeMicrophone(const QString& name, const QString& folder)
        : source(name)
        , fifo(folder + "/" + name + ".fifo")
    {
        const ChildResult loaded = pactl({"load-module", "module-pipe-source", "source_name=" + name, "file=" + fifo,
            "format=float32le", "rate=48000", "channels=1", "source_properties=device.description=" + name});
        module = QString::fromUtf8(loaded.out).trimmed();
        // Held open for the whole test: a pipe without a writer would be heard as silence. Read
        // and write, so that opening never waits for the server's end of the pipe.
        ok = loaded.exitCode == 0 && holder.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    ~PipeMicrophone()
    {
        holder.close();
        pactl({"unload-module", module});
    }
    // Plays `seconds` of a sine of `hz`; returns once the server has taken it all.
    bool play(int hz, double seconds)
    {
        const ChildResult played = runProgram("ffmpeg",
            {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2").arg(hz).arg(seconds), "-f", "f32le",
                "-ac", "1", fifo},
            QProcessEnvironment::systemEnvironment(), 20000);
        return played.finished && played.exitCode == 0;
    }
    QString source;
    bool ok = false;

private:
    QString fifo;
    QString module;
    QFile holder {fifo};
};

double toneStrength(const std::vector<float>& samples, double hz)
{
    double re = 0;
    double im = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double phase = 2 * std::numbers::pi * hz * double(i) / 48000.0;
        re += samples[i] * std::cos(phase);
        im += samples[i] * std::sin(phase);
    }
    return std::hypot(re, im) / double(std::max<size_t>(samples.size(), 1));
}

QStringList notesIn(const QString& folder)
{
    return QDir(folder).entryList({"*.m4a"}, QDir::Files, QDir::Name);
}

// The clipboard's file list as another program reads it; the event loop runs meanwhile, since
// this process may be the one that has to answer.
QString clipboardUris()
{
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-t", "text/uri-list", "-o"});
    waitForEvents([&] { return xclip.state() == QProcess::NotRunning; }, 5000);
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

class VoiceNotes : public ::testing::Test {
protected:
    void SetUp() override { PrefStore::shared().set(PrefKey::recFolder, folder.path()); }
    void TearDown() override
    {
        PrefStore::shared().remove(PrefKey::recFolder);
        PrefStore::shared().remove(PrefKey::recMicDevice);
        if (QWidget* toast = Toast::current())
            toast->close();
    }
    void wait(int ms) { QTest::qWait(ms); }

    QTemporaryDir folder;
};

} // namespace

TEST_F(VoiceNotes, APausedAndSwitchedNoteIsOneGaplessFileOnTheClipboard)
{
    PipeMicrophone low("quobix_voice_low", folder.path());
    PipeMicrophone high("quobix_voice_high", folder.path());
    ASSERT_TRUE(low.ok && high.ok);
    PrefStore::shared().set(PrefKey::recMicDevice, low.source);
    ASSERT_TRUE(waitForEvents([&] { return RecSettings::micDevice() && RecSettings::micDevice()->id == low.source; }));

    VoiceRecorder voice;
    int changes = 0;
    voice.onChange = [&] { ++changes; };
    voice.start();
    ASSERT_TRUE(waitForEvents([&] { return voice.hasCapture() && !voice.busy(); }, 8000));
    EXPECT_EQ(changes, 1);
    ASSERT_NE(voice.controls().panel(), nullptr);
    ASSERT_NE(voice.picker(), nullptr);
    const QString file = voice.currentFile();
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith("Голос "));
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());

    ASSERT_TRUE(low.play(440, 1.0));
    wait(500);
    voice.togglePause();
    ASSERT_TRUE(low.play(440, 1.0)); // said while paused: not in the note
    wait(500);
    voice.togglePause();
    voice.picker()->pick(high.source); // the second microphone, mid-note
    ASSERT_TRUE(high.play(1500, 1.0));
    wait(500);
    voice.stop();
    // The capture leaves at once; its file may close on a worker before stop() even returns.
    EXPECT_FALSE(voice.hasCapture());
    voice.togglePause(); // ignored: nothing is recorded any more
    ASSERT_TRUE(waitForEvents([&] { return !voice.isActive(); }, 10000));
    const QString toast = shownToastText();
    EXPECT_EQ(changes, 2);

    ASSERT_TRUE(QFileInfo::exists(file));
    const QJsonObject probe = probeMedia(file);
    const QJsonArray streams = probe.value("streams").toArray();
    ASSERT_EQ(streams.size(), 1);
    const QJsonObject audio = streams[0].toObject();
    EXPECT_EQ(audio.value("codec_name").toString(), "aac");
    EXPECT_EQ(audio.value("sample_rate").toString(), "48000");
    EXPECT_EQ(audio.value("channels").toInt(), 1);
    EXPECT_NEAR(audio.value("bit_rate").toString().toDouble(), 128000, 20000);
    const double duration = probe.value("format").toObject().value("duration").toString().toDouble();
    EXPECT_NEAR(duration, 2.0, 0.1) << "what was said before and after the pause, nothing else";

    // The low tone first, the high one after the switch, and sound all through.
    const auto before = samplesBetween(file, 0.2, 0.9);
    const auto after = samplesBetween(file, 1.1, 1.8);
    EXPECT_GT(toneStrength(before, 440), 5 * toneStrength(before, 1500));
    EXPECT_GT(toneStrength(after, 1500), 5 * toneStrength(after, 440));
    for (double at = 0.05; at < 1.85; at += 0.1)
        EXPECT_GT(rms(samplesBetween(file, at, at + 0.1)), 0.04) << "a silent stretch at " << at;

    const QString uris = clipboardUris();
    EXPECT_TRUE(uris.contains(QUrl::fromLocalFile(file).toEncoded())) << uris.toStdString();
    EXPECT_TRUE(toast.startsWith("Голос записан (0:0")) << toast.toStdString();
    EXPECT_TRUE(toast.endsWith(") и скопирован — вставьте Ctrl+V в мессенджер или письмо"));
    EXPECT_EQ(voice.controls().panel(), nullptr);
    EXPECT_EQ(notesIn(folder.path()).size(), 1);
}

TEST_F(VoiceNotes, ASourceThatNeverDeliversLeavesNoFile)
{
    class Silent : public AudioCapture {
    public:
        void stop() override {}
        bool hasFailed() const override { return false; }
    };
    VoiceRecorder::Parts parts;
    parts.device = [] { return std::optional<AudioInput>(AudioInput {"mute", "Немой"}); };
    parts.opener = [](const QString&, AudioCapture::Sink) -> Result<std::unique_ptr<AudioCapture>> {
        return std::unique_ptr<AudioCapture>(new Silent);
    };
    VoiceRecorder voice(std::move(parts));
    const QString before = clipboardUris();
    voice.start();
    ASSERT_TRUE(waitForEvents([&] { return voice.hasCapture() && !voice.busy(); }));
    wait(300);
    voice.stop();
    ASSERT_TRUE(waitForEvents([&] { return !voice.isActive(); }));
    EXPECT_EQ(shownToastText(), "Запись голоса пустая: микрофон не прислал звук");
    EXPECT_TRUE(notesIn(folder.path()).isEmpty());
    EXPECT_EQ(clipboardUris(), before);
}

TEST_F(VoiceNotes, FailuresToStartAreToldAndLeaveNothing)
{
    struct Case {
        std::optional<AudioInput> device;
        bool opens;
        const char* toast;
    };
    const Case cases[] = {
        {std::nullopt, true, "Микрофон не найден — подключите микрофон"},
        {AudioInput {"gone", "Студийный"}, false, "Не получилось включить микрофон «Студийный»"},
    };
    for (const Case& c : cases) {
        VoiceRecorder::Parts parts;
        parts.device = [&c] { return c.device; };
        parts.opener = [&c](const QString&, AudioCapture::Sink) -> Result<std::unique_ptr<AudioCapture>> {
            return Failure {"нет такого источника"};
        };
        VoiceRecorder voice(std::move(parts));
        int changes = 0;
        voice.onChange = [&] { ++changes; };
        voice.start();
        ASSERT_TRUE(waitForEvents([&] { return !voice.isActive(); }));
        EXPECT_EQ(shownToastText(), QString::fromUtf8(c.toast));
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(voice.controls().panel(), nullptr);
        EXPECT_TRUE(notesIn(folder.path()).isEmpty());
    }
}

TEST_F(VoiceNotes, TwoNotesInOneSecondMakeTwoFiles)
{
    const QDateTime at(QDate(2026, 3, 5), QTime(14, 7, 9));
    VoiceRecorder::Parts parts;
    parts.wallClock = [at] { return at; };
    VoiceRecorder voice(std::move(parts));
    for (int n = 0; n < 2; ++n) {
        voice.start();
        ASSERT_TRUE(waitForEvents([&] { return voice.hasCapture() && !voice.busy(); }, 8000));
        wait(400);
        voice.stop();
        ASSERT_TRUE(waitForEvents([&] { return !voice.isActive(); }, 8000));
    }
    EXPECT_EQ(
        notesIn(folder.path()), QStringList({"Голос 2026-03-05 в 14.07.09 2.m4a", "Голос 2026-03-05 в 14.07.09.m4a"}));
}

// The microphone menu, opened by a real click on the note's bar, stands 4 pt below the picker as
// the X server shows both (or, where the screen ends first, above it, still clear of the picker).
TEST_F(VoiceNotes, TheBarsMicrophoneMenuOpensAtItsPicker)
{
    PipeMicrophone mic("quobix_voice_menu", folder.path());
    ASSERT_TRUE(mic.ok);
    PrefStore::shared().set(PrefKey::recMicDevice, mic.source);
    ASSERT_TRUE(waitForEvents([&] { return RecSettings::micDevice() && RecSettings::micDevice()->id == mic.source; }));

    VoiceRecorder voice;
    voice.start();
    ASSERT_TRUE(waitForEvents([&] { return voice.hasCapture() && !voice.busy(); }, 8000));
    const auto stopNote = qScopeGuard([&] {
        voice.stop();
        waitForEvents([&] { return !voice.isActive(); }, 10000);
    });
    QWidget* bar = voice.controls().panel();
    MicPicker* picker = voice.picker();
    ASSERT_TRUE(bar && picker);
    const QRect screen = picker->screen()->availableGeometry();
    // Where the bar comes up (at the bottom of the screen: no room below), then dragged to the top.
    for (const bool atTop : {false, true}) {
        if (atTop)
            bar->move(bar->x(), screen.top() + 24);
        ASSERT_TRUE(XTools::waitUntil([&] {
            const XTools::WindowState state = XTools::windowState(bar->winId());
            return state.viewable && (!atTop || state.rootGeometry.top() < screen.center().y());
        }));
        QTest::qWait(300); // the window manager has had its say on where the bar stands
        const QRect barOnRoot = XTools::windowState(bar->winId()).rootGeometry;
        const QRect pickerOnRoot(barOnRoot.topLeft() + picker->mapTo(bar, QPoint(0, 0)), picker->size());

        ASSERT_TRUE(XTools::xdotool({"mousemove", "--sync", QString::number(pickerOnRoot.center().x()),
            QString::number(pickerOnRoot.center().y()), "click", "1"}));
        ASSERT_TRUE(XTools::waitUntil(
            [&] { return picker->openedMenu() && XTools::windowState(picker->openedMenu()->winId()).viewable; }));
        QMenu* menu = picker->openedMenu();
        const QRect menuOnRoot = XTools::windowState(menu->winId()).rootGeometry;
        menu->close();
        ASSERT_TRUE(XTools::waitUntil([&] { return !XTools::windowState(menu->winId()).viewable; }));
        EXPECT_NEAR(menuOnRoot.left(), pickerOnRoot.left(), 2) << atTop;
        const bool roomBelow = pickerOnRoot.bottom() + 1 + 4 + menuOnRoot.height() <= screen.bottom() + 1;
        EXPECT_EQ(roomBelow, atTop);
        if (roomBelow)
            EXPECT_NEAR(menuOnRoot.top(), pickerOnRoot.bottom() + 1 + 4, 2) << "below the picker";
        else
            EXPECT_NEAR(menuOnRoot.bottom() + 1, pickerOnRoot.top() - 4, 2)
                << "above the picker, the screen ending first";
    }
}

// With no microphone chosen, a note records the sound server's default source: here a second
// source (a null sink's sound, fed with a steady tone), not the first one the server lists.
TEST_F(VoiceNotes, TheSystemDefaultIsTheServersDefaultSource)
{
    PipeMicrophone other("quobix_voice_first", folder.path()); // silent: nothing is ever played into it
    ASSERT_TRUE(other.ok);
    const ChildResult sink = pactl({"load-module", "module-null-sink", "sink_name=quobix_voice_tone"});
    ASSERT_EQ(sink.exitCode, 0);
    const ChildResult remap = pactl({"load-module", "module-remap-source", "master=quobix_voice_tone.monitor",
        "source_name=quobix_voice_default", "source_properties=device.description=quobix_voice_default"});
    const auto unload = qScopeGuard([&] {
        pactl({"unload-module", QString::fromUtf8(remap.out).trimmed()});
        pactl({"unload-module", QString::fromUtf8(sink.out).trimmed()});
    });
    ASSERT_EQ(remap.exitCode, 0);
    ASSERT_EQ(pactl({"set-default-source", "quobix_voice_default"}).exitCode, 0);
    PrefStore::shared().remove(PrefKey::recMicDevice);

    const QString tone = folder.path() + "/tone.wav";
    ASSERT_EQ(runProgram("ffmpeg",
                  {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "sine=frequency=1000:sample_rate=48000:duration=6", "-ac", "1", tone},
                  QProcessEnvironment::systemEnvironment(), 20000)
                  .exitCode,
        0);
    QProcess player;
    player.setStandardOutputFile(QProcess::nullDevice());
    player.setStandardErrorFile(QProcess::nullDevice());
    player.start("paplay", {"--device=quobix_voice_tone", tone});
    ASSERT_TRUE(player.waitForStarted());
    const auto stopPlayer = qScopeGuard([&] {
        player.kill();
        player.waitForFinished();
    });
    wait(700); // the tone flows before the note starts

    VoiceRecorder voice;
    voice.start();
    ASSERT_TRUE(waitForEvents([&] { return voice.hasCapture() && !voice.busy(); }, 8000));
    const QString file = voice.currentFile();
    wait(1800);
    const QString outputs = QString::fromUtf8(pactl({"list", "source-outputs"}).out);
    voice.stop();
    ASSERT_TRUE(waitForEvents([&] { return !voice.isActive(); }, 10000));
    ASSERT_EQ(player.state(), QProcess::Running) << "the tone played all through the note";

    ASSERT_TRUE(QFileInfo::exists(file));
    const auto heard = samplesBetween(file, 0.3, 1.3);
    EXPECT_GT(rms(heard), 0.04) << outputs.toStdString();
    EXPECT_GT(toneStrength(heard, 1000), 5 * toneStrength(heard, 440));
}
