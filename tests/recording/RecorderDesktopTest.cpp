// The recorder over the real screen stream in the headless desktop.
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "platform/Folders.h"
#include "recording/Recorder.h"
#include "support/ChildProcess.h"
#include "support/DesktopRect.h"
#include "support/MediaFixtures.h"
#include "support/SmallDisk.h"
#include "support/SystemTone.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <qcorotask.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A frameless, topmost rectangle of one flat colour. One pixel sampled inside its geometry is then
// enough to tell whether the window reached the recording.
class Swatch : public QWidget {
public:
    Swatch(QColor colour, QRect geometry)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
        // The automatic fill uses the palette's Window colour, which is set just below, so the
        // class needs no paintEvent of its own.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
        setGeometry(geometry);
    }
};

double duration(const QString& path)
{
    return probeMedia(path)["format"].toObject()["duration"].toString().toDouble();
}

// The length of the first video stream alone, which can differ from the container's when the sound
// runs longer. Without a video stream the result is 0, so the comparisons on it fail instead of
// reading a wrong track.
double pictureDuration(const QString& path)
{
    for (const QJsonValue& stream : probeMedia(path)["streams"].toArray()) {
        if (stream.toObject()["codec_type"].toString() == "video")
            return stream.toObject()["duration"].toString().toDouble();
    }
    return 0;
}

// Random pixels, new ones about every 15 ms: a picture the encoder cannot make small.
class Noise : public QWidget {
public:
    explicit Noise(QRect geometry)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setGeometry(geometry);
        // repaint() draws at once, while update() would only queue a paint that may be merged with
        // others. The timer is a member, so the captured `this` cannot outlive the widget.
        timer.callOnTimeout([this] { repaint(); });
        timer.start(15);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QImage image(size(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            // RGB32 takes four bytes a pixel, so a scan line is exactly width() 32-bit values and
            // can be filled as one range of random numbers.
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
            QRandomGenerator::global()->fillRange(row, image.width());
        }
        QPainter(this).drawImage(0, 0, image);
    }

private:
    QTimer timer;
};

// Another program's window full of noise: the child half of the full-disk test shows one where
// its role says ("x,y,w,h"), until it is killed. Our own windows would be left out of the
// recording.
class NoiseProgram {
public:
    // Runs this same test program again with a filter that selects only the child test. The
    // geometry travels in the environment: QRect(0, 0, 320, 240) becomes the role "0,0,320,240".
    explicit NoiseProgram(QRect geometry)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUOBIX_CHILD_ROLE"),
            QStringLiteral("%1,%2,%3,%4")
                .arg(geometry.x())
                .arg(geometry.y())
                .arg(geometry.width())
                .arg(geometry.height()));
        // This has to precede start(), because a process gets its environment when it is launched.
        child.setProcessEnvironment(environment);
        child.start(
            QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RecorderDesktopNoise.Child")});
    }
    ~NoiseProgram()
    {
        // The child would go on showing noise for up to two minutes, so it is killed; the wait
        // makes sure the process has ended before its QProcess is destroyed.
        child.kill();
        child.waitForFinished();
    }
    // A started process has no window yet. The child prints "shown" once its window is exposed,
    // and this polls for that word for up to 20 s with the event loop running.
    bool shown()
    {
        return child.waitForStarted()
            && QTest::qWaitFor([&] { return child.readAllStandardOutput().contains("shown"); }, 20000);
    }

private:
    QProcess child;
};

} // namespace

TEST(RecorderDesktop, PausedTwiceTheSegmentsJoinIntoOneContinuousRecording)
{
    RecSettings::registerDefaults();
    SystemTone tone(0.4, 330);
    ASSERT_TRUE(tone.isPlaying());
    Recorder recorder;
    const RecordTarget target = RecordTarget::area(desktopOf(QRect(0, 0, 320, 240)));
    auto started = QCoro::waitFor(recorder.start(target, false, true, std::nullopt));
    ASSERT_TRUE(started.ok()) << started.error().description().toStdString();
    // Two rounds of record, pause and resume, then a last stretch, give three segments of about
    // 1.5 s each.
    for (int i = 0; i < 2; ++i) {
        QTest::qWait(1500);
        QCoro::waitFor(recorder.pause());
        ASSERT_TRUE(recorder.isPaused());
        QTest::qWait(700);
        auto resumed = QCoro::waitFor(recorder.resume());
        ASSERT_TRUE(resumed.ok()) << resumed.error().description().toStdString();
    }
    QTest::qWait(1500);
    // Read while the recording still runs, right before stop(), to have a figure to hold the
    // reported duration against.
    const double elapsed = recorder.elapsed();
    auto stopped = QCoro::waitFor(recorder.stop());
    ASSERT_TRUE(stopped.ok()) << stopped.error().description().toStdString();
    const StoppedRecording recording = stopped.value();
    ASSERT_EQ(recording.parts.size(), 3);
    EXPECT_NEAR(recording.duration, elapsed, 0.3);
    double sum = 0;
    for (const QString& part : recording.parts)
        sum += pictureDuration(part);
    // 3 x 1.5 s recorded is 4.5 s. Had the two pauses of 0.7 s been recorded as well, the sum
    // would be about 5.9 s, well outside the tolerance.
    EXPECT_NEAR(sum, 4.5, 0.5);
    const QJsonArray streams = probeMedia(recording.parts[0])["streams"].toArray();
    ASSERT_EQ(streams.size(), 2) << "a picture and a sound track";
    EXPECT_GT(rms(samplesBetween(recording.parts[0], 0.2, 1.2)), 0.1);

    auto joined = QCoro::waitFor(Recorder::join(recording.parts, recording.base));
    ASSERT_TRUE(joined.ok()) << joined.error().message.toStdString();
    EXPECT_EQ(joined.value().file, recording.base);
    // Two pictures at 30 a second, about 0.067 s, is all the joined length may differ from the sum
    // of its parts.
    EXPECT_NEAR(pictureDuration(recording.base), sum, 2.0 / 30);
    EXPECT_FALSE(QFile::exists(recording.parts[1]));
    EXPECT_FALSE(QFile::exists(recording.parts[2]));
    // The tone runs through the joins without a gap.
    const double end = duration(recording.base);
    // Windows of 0.1 s laid end to end, so a dropout at either join falls into one of them. The
    // first and last 0.2 s are left out, where the tone may be starting or ending.
    for (double at = 0.2; at + 0.1 < end - 0.2; at += 0.1)
        EXPECT_GT(rms(samplesBetween(recording.base, at, at + 0.1)), 0.1) << "a gap at " << at << " s";
}

TEST(RecorderDesktop, OwnWindowsStayOutOfAnAreaButTheKeyOverlayStaysIn)
{
    RecSettings::registerDefaults();
    // Both swatches are 80 pixels square, so the points (60, 60) and (180, 60) sampled later are
    // their centres.
    Swatch panel(Qt::green, QRect(20, 20, 80, 80));
    Swatch keys(Qt::yellow, QRect(140, 20, 80, 80));
    panel.show();
    keys.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&keys));
    QTest::qWait(300);
    Recorder recorder;
    // The last argument names the one window of ours that has to stay in the picture, here the
    // yellow one.
    auto started = QCoro::waitFor(
        recorder.start(RecordTarget::area(desktopOf(QRect(0, 0, 240, 120))), false, false, quint32(keys.winId())));
    ASSERT_TRUE(started.ok()) << started.error().description().toStdString();
    QTest::qWait(1200);
    // A panel that appears during the recording is left out too.
    Swatch late(Qt::green, QRect(20, 110, 60, 10));
    late.show();
    QTest::qWait(1500);
    auto stopped = QCoro::waitFor(recorder.stop());
    ASSERT_TRUE(stopped.ok());
    const QString file = stopped.value().base;
    // The late panel appears about 1.2 s into a recording of about 2.7 s, so the picture at 2.4 s
    // was taken long after it was shown.
    const RgbFrame frame = frameAt(file, 2.4, 240, 120);
    const std::vector<int> underPanel = frame.at(60, 60);
    const std::vector<int> underKeys = frame.at(180, 60);
    const std::vector<int> underLate = frame.at(50, 115);
    // What lies beneath (the bare desktop's own colour) is not green.
    const auto greenness = [](const std::vector<int>& rgb) { return rgb[1] - std::max(rgb[0], rgb[2]); };
    EXPECT_LT(greenness(underPanel), 40) << "our panel was recorded";
    EXPECT_LT(greenness(underLate), 40) << "a panel shown during the recording was recorded";
    EXPECT_GT(underKeys[0], 200);
    EXPECT_GT(underKeys[1], 200) << "the key overlay is missing";
    // The panel has to be left out of the picture without being hidden from the user.
    EXPECT_TRUE(panel.isVisible());
}

TEST(RecorderDesktop, OwnWindowsShownAtTheStartAreAbsentFromEveryPictureFromTheFirstOn)
{
    RecSettings::registerDefaults();
    // One shown just before the start (the control bar), one while the stream starts; neither
    // is listed by the window manager yet when the recorder asks for the window list.
    Swatch bar(Qt::green, QRect(20, 20, 80, 80));
    bar.show();
    Recorder recorder;
    // The task is kept and not awaited yet. A QCoro task runs at once up to its first suspension,
    // so the start is already under way when the panel below is shown.
    QCoro::Task<Result<bool, RecordError>> starting
        = recorder.start(RecordTarget::area(desktopOf(QRect(0, 0, 240, 120))), false, false, std::nullopt);
    Swatch panel(Qt::green, QRect(140, 20, 80, 80));
    panel.show();
    auto started = QCoro::waitFor(std::move(starting));
    ASSERT_TRUE(started.ok()) << started.error().description().toStdString();
    QTest::qWait(1000);
    auto stopped = QCoro::waitFor(recorder.stop());
    ASSERT_TRUE(stopped.ok());
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(panel.isVisible());

    // Raw rgb24 on standard output has no headers or padding between pictures, so the output can
    // be cut into frames by size alone.
    const ChildResult decoded = runProgram(QStringLiteral("ffmpeg"),
        {"-hide_banner", "-loglevel", "error", "-i", stopped.value().base, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
        QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(decoded.finished && decoded.exitCode == 0);
    // 240 x 120 pixels of 3 bytes make 86400 bytes a picture; picture i begins at i * 86400.
    const qsizetype bytes = 240 * 120 * 3;
    const qsizetype count = decoded.out.size() / bytes;
    // Without a minimum, a decode that gave nothing would pass the loop below unchecked.
    ASSERT_GE(count, 20) << "too few pictures to judge";
    // Green shows through however far a compositor has faded the window in; what lies beneath
    // (the bare grey desktop, or black where nothing can be recomposed) is not green.
    const auto greenness = [](const std::vector<int>& rgb) { return rgb[1] - std::max(rgb[0], rgb[2]); };
    for (qsizetype i = 0; i < count; ++i) {
        const RgbFrame frame {240, 120, decoded.out.mid(i * bytes, bytes)};
        EXPECT_LT(greenness(frame.at(60, 60)), 40) << "the bar is in picture " << i;
        EXPECT_LT(greenness(frame.at(180, 60)), 40) << "the panel is in picture " << i;
    }
}

TEST(RecorderDesktop, AWindowThatIsGoneFailsTheStartWithItsOwnSentence)
{
    RecSettings::registerDefaults();
    QDir().mkpath(RecSettings::folder());
    // Hidden files are listed as well, so a leftover under a dotted name would also show in the
    // comparison at the end.
    const QStringList before = QDir(RecSettings::folder()).entryList(QDir::Files | QDir::Hidden);
    Recorder recorder;
    auto started = QCoro::waitFor(recorder.start(RecordTarget::windowOf(0x7fffff0), false, false, std::nullopt));
    ASSERT_FALSE(started.ok());
    // The whole sentence is compared ("Recording failed: the window is closed or minimised"), so a
    // change of wording has to be made here too.
    EXPECT_EQ(started.error().description(), QStringLiteral("Запись не удалась: окно закрыто или свёрнуто"));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(QDir(RecSettings::folder()).entryList(QDir::Files | QDir::Hidden), before) << "a file was left";
}

// The child half of the full-disk test: noise in a window of its own until it is killed.
TEST(RecorderDesktopNoise, Child)
{
    const QStringList geometry = childRole().split(QLatin1Char(','));
    // In an ordinary run of the whole suite no role is set, the split does not give four fields,
    // and the test steps aside.
    if (geometry.size() != 4)
        GTEST_SKIP() << "runs as the child of AFullDiskEndsTheRecordingWithItsReasonAndKeepsOnlyWhatPlays";
    Noise noise(QRect(geometry[0].toInt(), geometry[1].toInt(), geometry[2].toInt(), geometry[3].toInt()));
    noise.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&noise));
    std::printf("shown\n");
    // Standard output into a pipe is buffered in blocks; without the flush the parent would not
    // see the word until the child exits.
    std::fflush(stdout);
    // qWait keeps the event loop turning, so the noise timer goes on firing. The limit of 120 s
    // ends the child even if its parent never kills it.
    QTest::qWait(120000);
}

TEST(RecorderDesktop, AFullDiskEndsTheRecordingWithItsReasonAndKeepsOnlyWhatPlays)
{
    RecSettings::registerDefaults();
    // The preference store is shared by the whole process. The guard takes the test folder out
    // again on every way out, including a failed ASSERT or a skip, so later tests do not record
    // onto a disk that is gone.
    const auto keepDefaultFolder = qScopeGuard([] { PrefStore::shared().remove(PrefKey::recFolder); });
    const struct {
        const char* label;
        QString disk;    // the file system's size
        qint64 free;     // bytes left free at the start (0: all of it)
        double quietSec; // a still picture first, then noise fills the disk
        bool keeps;
    } cases[] = {
        // The fragments written before the disk filled are kept, and nothing broken after them.
        {"full after a while", QStringLiteral("3m"), 0, 2.0, true},
        // Only the file's header fits: no file is left at all.
        {"full at once", QStringLiteral("1m"), 6000, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Declared before the recorder and the noise program, so it is destroyed after both of
        // them.
        SmallDisk disk(c.disk);
        if (!disk.mounted())
            GTEST_SKIP() << "mounting a tmpfs needs root";
        if (c.free > 0)
            ASSERT_TRUE(disk.leave(c.free));
        // Has to be set before the recorder starts, so that its file lands on the small disk.
        PrefStore::shared().set(PrefKey::recFolder, disk.path());
        std::unique_ptr<NoiseProgram> noise;
        const QRect area(0, 0, 320, 240);
        // With no quiet time the noise must be on screen before the start, so that the very first
        // pictures are already too big for the 6000 bytes left.
        if (c.quietSec == 0) {
            noise = std::make_unique<NoiseProgram>(area);
            ASSERT_TRUE(noise->shown());
        }

        Recorder recorder;
        int calls = 0;
        // Empty stands for "no file was kept", the outcome expected when the disk is full at once.
        std::optional<QString> handed;
        QString reason;
        recorder.onInterrupted = [&](InterruptedRecording ended) {
            handed = ended.file;
            reason = ended.reason;
            ++calls;
        };
        auto started = QCoro::waitFor(recorder.start(RecordTarget::area(desktopOf(area)), false, false, std::nullopt));
        ASSERT_TRUE(started.ok()) << started.error().description().toStdString();
        // For the first 2 s the still desktop gives small pictures that fit on the disk; the noise
        // that follows uses up the rest.
        if (c.quietSec > 0) {
            QTest::qWait(int(c.quietSec * 1000));
            noise = std::make_unique<NoiseProgram>(area);
            ASSERT_TRUE(noise->shown());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 30000)) << "the recording did not end";
        noise.reset();
        // The interruption has to be reported exactly once, however many writes fail.
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_TRUE(reason.startsWith(QStringLiteral("файл записи не пишется: на диске нет места")))
            << qPrintable(reason);
        EXPECT_TRUE(reason.contains(Folders::forDisplay(disk.path())))
            << "the folder that filled up is named: " << qPrintable(reason);

        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        // The filler only takes up space on the small disk and is not the recorder's, so it does
        // not count as a leftover.
        left.removeAll(QStringLiteral(".filler"));
        if (c.keeps) {
            ASSERT_TRUE(handed.has_value());
            EXPECT_EQ(left, QStringList {QFileInfo(*handed).fileName()}) << "only the recording is left";
            // What was recorded before the disk filled plays to its end without an error.
            EXPECT_EQ(runFfmpeg({"-v", "error", "-xerror", "-i", *handed, "-f", "null", "-"}), QString());
            // With 2 s of quiet at least 1.4 s must have survived; the 0.6 s allows for a last
            // fragment lost when the disk filled.
            EXPECT_GE(pictureDuration(*handed), c.quietSec - 0.6);
        } else {
            EXPECT_EQ(handed, std::nullopt);
            EXPECT_EQ(left, QStringList()) << "a broken recording was left";
        }
    }
}
