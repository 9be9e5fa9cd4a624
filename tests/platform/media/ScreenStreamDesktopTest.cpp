// The screen stream against the real headless desktop: X server pixels, the PulseAudio null
// sink's monitor, libx264 and the MP4 muxer; the results are judged with ffmpeg and ffprobe.
#include "platform/Folders.h"
#include "platform/MonotonicClock.h"
#include "platform/ScreenStream.h"
#include "platform/Screens.h"
#include "support/ChildProcess.h"
#include "support/MediaFixtures.h"
#include "support/SystemTone.h"
#include "support/XTools.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

// Twenty bits of milliseconds count to 1,048,576, so the painted time starts again about every
// 17.5 minutes.
constexpr int kBits = 20;
// Cells this wide keep a sample taken at the centre 8 pixels from the neighbouring cell, away from
// edges blurred by compression and halved chroma.
constexpr int kCell = 16;

// A window that shows its own MonotonicClock time in milliseconds as a row of black and
// white cells (low 20 bits, most significant first), repainted as fast as it can.
class ClockWindow : public QWidget {
public:
    ClockWindow()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setFixedSize(kBits * kCell, 2 * kCell);
        // repaint() paints at once, where update() would leave it to a later pass of the event
        // loop and merge requests.
        timer.callOnTimeout([this] { repaint(); });
        timer.start(4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const qint64 ms = MonotonicClock::nowUs() / 1000;
        for (int bit = 0; bit < kBits; ++bit) {
            // Cell 0 holds bit 19 and the last cell bit 0. For ms = 5, binary 101, cells 17 and 19
            // are white and cell 18 is black.
            const bool on = (ms >> (kBits - 1 - bit)) & 1;
            painter.fillRect(bit * kCell, 0, kCell, 2 * kCell, on ? Qt::white : Qt::black);
        }
    }

private:
    QTimer timer;
};

class ColourWindow : public QWidget {
public:
    ColourWindow(QColor colour, QRect geometry, Qt::WindowFlags flags = {})
    {
        setWindowFlags(Qt::FramelessWindowHint | flags);
        // With this set, Qt fills the widget with the palette's Window colour, so no paintEvent is
        // needed for a flat surface.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
        setGeometry(geometry);
    }
};

QString outputFolder()
{
    const QString folder = Folders::movies() + QStringLiteral("/stream-tests");
    QDir().mkpath(folder);
    return folder;
}

QRect rootRect()
{
    return Screens::primary()->nativeFrame;
}

// False when the window is not exposed in time. Exposure alone does not mean that its pixels are
// on the screen, hence the further wait; a recording started earlier could begin with the bare
// desktop.
bool showAndWait(QWidget& window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    QTest::qWait(300); // the compositor's first paint
    return true;
}

ScreenStreamSettings areaSettings(QRect source, const QString& file, int fps = 30)
{
    ScreenStreamSettings s;
    s.display = rootRect();
    s.source = source;
    // Clearing the lowest bit rounds down to an even number, 201 to 200, because 4:2:0 pictures
    // share each chroma sample between two columns and two rows. The source keeps its own size.
    s.size = QSize(source.width() & ~1, source.height() & ~1);
    s.fps = fps;
    s.queueDepth = fps > 30 ? 8 : 5;
    s.file = file;
    return s;
}

// Every picture of the file as RGB24 and each one's presentation time.
struct Decoded {
    // The two lists belong together by index, but come from two separate programs, so compare
    // their lengths before pairing them.
    std::vector<QByteArray> frames;
    std::vector<double> times;
};

// Writes the raw pictures beside the film, cuts them into frames and asks ffprobe for the times.
// If ffmpeg fails or its output cannot be opened, both lists stay empty, so callers must check the
// count. The size has to be the film's own, or the cuts fall in the wrong places.
Decoded decode(const QString& path, QSize size)
{
    Decoded decoded;
    const QString raw = path + QStringLiteral(".rgb");
    // With passthrough, ffmpeg writes each decoded picture once. A constant rate would repeat or
    // drop some, and the frames would no longer match the times read by ffprobe.
    const QString failure = runFfmpeg({"-v", "error", "-i", path, "-map", "0:v", "-fps_mode", "passthrough", "-f",
        "rawvideo", "-pix_fmt", "rgb24", raw});
    if (!failure.isEmpty())
        return decoded;
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return decoded;
    // Three bytes a pixel without row padding: a 320 × 32 picture takes 30,720 bytes.
    const qint64 bytes = qint64(size.width()) * size.height() * 3;
    while (true) {
        const QByteArray frame = file.read(bytes);
        // A short read is the end of the file; an incomplete last picture is dropped.
        if (frame.size() < bytes)
            break;
        decoded.frames.push_back(frame);
    }
    file.remove();
    const ChildResult probe = runProgram(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time", "-of", "csv=p=0", path},
        QProcessEnvironment::systemEnvironment());
    for (const QByteArray& line : probe.out.split('\n')) {
        if (!line.trimmed().isEmpty())
            decoded.times.push_back(line.trimmed().toDouble());
    }
    return decoded;
}

int brightness(const QByteArray& frame, QSize size, QPoint at)
{
    // Rows follow each other without padding, so (24, 16) in a picture 320 wide starts at (16 ×
    // 320 + 24) × 3 = 15,432. The position is not checked against the size. The casts matter where
    // char is signed: a full channel would read as −1 instead of 255.
    const qsizetype i = (qsizetype(at.y()) * size.width() + at.x()) * 3;
    return (uchar(frame[i]) + uchar(frame[i + 1]) + uchar(frame[i + 2])) / 3;
}

std::vector<int> rgb(const QByteArray& frame, QSize size, QPoint at)
{
    const qsizetype i = (qsizetype(at.y()) * size.width() + at.x()) * 3;
    return {uchar(frame[i]), uchar(frame[i + 1]), uchar(frame[i + 2])};
}

double durationOf(const QString& path)
{
    return probeMedia(path)["format"].toObject()["duration"].toString().toDouble();
}

// The first stream of that type, or an empty object when there is none. Fields of an empty object
// read as 0 or as empty text, so a missing stream shows up in the checks of its values.
QJsonObject streamOfType(const QJsonObject& probe, const QString& type)
{
    for (const QJsonValue& s : probe["streams"].toArray()) {
        if (s.toObject()["codec_type"].toString() == type)
            return s.toObject();
    }
    return {};
}

} // namespace

// Records a window that paints the time while a tone plays, then judges one film in three ways:
// how the file is laid out, whether the sound matches the tone in level and has no gaps, and
// whether the painted times keep step with the pictures' timestamps.
TEST(ScreenStream, AnAreaRecordingKeepsTheClockOfThePicturesAndTheSoundOfTheSystem)
{
    // A sine on the default output, which the stream hears through the output's monitor.
    SystemTone tone(0.5, 440);
    ASSERT_TRUE(tone.isPlaying());
    const QString folder = outputFolder();
    ClockWindow clock;
    clock.move(100, 100);
    ASSERT_TRUE(showAndWait(clock));
    // Exactly the window's place, so cell 0 starts at the left edge of the picture and the cells
    // can be read without an offset.
    const QRect source(QPoint(100, 100), clock.size());
    const QString file = folder + QStringLiteral("/area.mp4");
    ScreenStreamSettings settings = areaSettings(source, file);
    settings.systemAudio = true;
    bool stoppedByItself = false;
    auto stream = ScreenStream::start(settings, [&](QString) { stoppedByItself = true; });
    ASSERT_TRUE(stream.ok()) << stream.error().message.toStdString();
    EXPECT_FALSE(stream.value()->systemAudioProblem());
    QTest::qWait(5000);
    ASSERT_TRUE(stream.value()->stop().ok());
    // Taken after stop(), when no more pictures can be added, so that the count can be compared
    // with the file's.
    const ScreenStreamStats stats = stream.value()->stats();
    EXPECT_FALSE(stoppedByItself);

    // Finalised: no hidden copy is left beside it, and the index is at the front.
    EXPECT_EQ(QDir(folder).entryList({".*.mp4"}, QDir::Files | QDir::Hidden), QStringList());
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray head = written.read(4096);
    // The sample data may start beyond the 4096 bytes read here; 4096 then stands for its
    // position.
    EXPECT_LT(head.indexOf("moov"), head.indexOf("mdat") < 0 ? 4096 : head.indexOf("mdat"));
    EXPECT_EQ(head.indexOf("moof"), -1) << "still fragmented";

    const QJsonObject probe = probeMedia(file, true);
    const QJsonObject video = streamOfType(probe, "video");
    const QJsonObject audio = streamOfType(probe, "audio");
    EXPECT_EQ(video["width"].toInt(), settings.size.width());
    EXPECT_EQ(video["height"].toInt(), settings.size.height());
    EXPECT_EQ(video["codec_name"].toString(), "h264");
    EXPECT_EQ(video["has_b_frames"].toInt(), 0);
    EXPECT_EQ(audio["codec_name"].toString(), "aac");
    EXPECT_EQ(audio["channels"].toInt(), 2);
    const double duration = durationOf(file);
    EXPECT_NEAR(duration, 5.0, 0.5);
    const int frames = video["nb_read_frames"].toString().toInt();
    // For a film of exactly 5 seconds this allows up to 151 pictures, the one extra being the
    // picture at time 0, and the check after it asks for at least 10.
    EXPECT_LE(frames, int(30 * duration) + 1);
    // How many pictures a loaded machine keeps is the benchmark's business; here they must flow.
    EXPECT_GE(frames, int(2 * duration)) << "pictures kept coming";
    // What the stream counted as kept must all be in the file, so a picture lost between the
    // encoder and the finished film shows here.
    EXPECT_EQ(frames, stats.framesKept);

    // The sine's level as it was played.
    const double played = rms(samplesBetween(tone.file(), 1.0, 4.0));
    // A sine with a peak of 0.5 has an rms of 0.5 / √2 ≈ 0.35. Without this floor, silence on both
    // sides would satisfy the comparison below.
    EXPECT_GT(played, 0.3);
    EXPECT_NEAR(rms(samplesBetween(file, 1.0, 4.0)), played, played * 0.1);
    // From the first moments on, without holes.
    for (double at = 0.2; at + 0.1 < duration - 0.2; at += 0.1)
        EXPECT_GT(rms(samplesBetween(file, at, at + 0.1)), played * 0.5) << "a hole at " << at << " s";

    // Each picture's time in the file against the clock the window painted: one offset for all,
    // within a frame.
    const Decoded decoded = decode(file, settings.size);
    // The loop below pairs picture i with time i, which holds only if both programs saw the same
    // number of pictures.
    ASSERT_EQ(decoded.frames.size(), decoded.times.size());
    ASSERT_GT(decoded.frames.size(), 50u);
    std::vector<double> offsets;
    for (std::size_t i = 0; i < decoded.frames.size(); ++i) {
        qint64 painted = 0;
        for (int bit = 0; bit < kBits; ++bit) {
            // The centre of each cell, (8, 16) for the first. The bits come most significant
            // first, as paintEvent lays them out, so doubling and adding rebuilds the number.
            const bool on = brightness(decoded.frames[i], settings.size, QPoint(bit * kCell + kCell / 2, kCell)) > 128;
            painted = painted * 2 + (on ? 1 : 0);
        }
        // Painted seconds minus film seconds. A picture showing 812,345 ms at 2.345 s gives 810.0,
        // and so should the others; only the differences between offsets matter, not the value
        // itself.
        offsets.push_back(double(painted) / 1000.0 - decoded.times[i]);
    }
    // A sorted copy, since offsets must stay in picture order for the index and time in the
    // messages.
    std::vector<double> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    // The median stands for the common offset because a few late paints hardly move it, whereas
    // they would drag a mean towards themselves.
    const double median = sorted[sorted.size() / 2];
    // The window paints its clock from its own event loop; on a starved machine a paint comes late and
    // the picture then shows an older time than the moment it was taken. No picture can show a later
    // time than that moment, and nearly all show the moment itself within a frame.
    const double frame = 1.0 / 30 + 0.004;
    // The limit is one frame plus 4 ms, the window's own timer interval, about 37 ms together. A
    // picture 50 ms above the median goes into the first list, one 50 ms below it into the second.
    QStringList ahead;
    QStringList behind;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const QString where = QStringLiteral("#%1 at %2 s: %3").arg(i).arg(decoded.times[i]).arg(offsets[i] - median);
        if (offsets[i] - median > frame)
            ahead << where;
        else if (offsets[i] - median < -frame)
            behind << where;
    }
    EXPECT_TRUE(ahead.isEmpty()) << ahead.join("; ").toStdString();
    // One picture in ten may show an older time: 15 of 150. For pictures ahead of the median there
    // is no such allowance.
    EXPECT_LE(behind.size(), qsizetype(offsets.size() / 10)) << behind.join("; ").toStdString();
}

TEST(ScreenStream, AnExcludedOwnWindowIsAbsentWhileStillOnScreen)
{
    ColourWindow red(Qt::red, QRect(200, 200, 200, 200));
    ASSERT_TRUE(showAndWait(red));
    // Lies in the middle of the red window and on top of it, so a plain grab of the area would
    // show green there.
    ColourWindow green(Qt::green, QRect(250, 250, 100, 100), Qt::Tool | Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(showAndWait(green));
    const QString file = outputFolder() + QStringLiteral("/excluded.mp4");
    ScreenStreamSettings settings = areaSettings(QRect(200, 200, 200, 200), file);
    settings.excluded = {quint32(green.winId())};
    auto stream = ScreenStream::start(settings, {});
    ASSERT_TRUE(stream.ok()) << stream.error().message.toStdString();
    QTest::qWait(1000);
    ASSERT_TRUE(stream.value()->stop().ok());
    const RgbFrame frame = frameAt(file, 0.5, 200, 200);
    // The picture starts at (200, 200) on the screen, so this is screen point (300, 300), the
    // centre of the green window. Red there means that what lies beneath was recorded, not a hole.
    const std::vector<int> middle = frame.at(100, 100);
    EXPECT_GT(middle[0], 200);
    EXPECT_LT(middle[1], 60) << "the green tool window was recorded";
    // The window must be missing from the film only; hiding it for the recording would not do.
    EXPECT_TRUE(green.isVisible());
}

TEST(ScreenStream, OurWindowLeftOutShowsTheDesktopsOwnColourWithOrWithoutAPublishedPicture)
{
    // True only if the program ended within 10 seconds with exit code 0.
    const auto run = [](const QString& program, const QStringList& arguments) {
        const ChildResult result = runProgram(program, arguments, QProcessEnvironment::systemEnvironment(), 10000);
        return result.finished && result.exitCode == 0;
    };
    const QStringList unpublish {"-root", "-remove", "_XROOTPMAP_ID", "-remove", "ESETROOT_PMAP_ID"};
    const struct {
        const char* label;
        QString program;
        QStringList arguments;
        QColor colour; // the colour the bare desktop must show; invalid: as the screen shows it
    } roots[] = {
        {"a published root picture", QStringLiteral("hsetroot"), {"-solid", "#5a7a9a"}, QColor(0x5a, 0x7a, 0x9a)},
        {"a plain root colour", QStringLiteral("xsetroot"), {"-solid", "#7a6a5a"}, QColor()},
    };
    for (const auto& root : roots) {
        SCOPED_TRACE(root.label);
        // Properties on the root outlive the program that set them. Without this the second turn
        // would still find the picture published in the first.
        ASSERT_TRUE(run(QStringLiteral("xprop"), unpublish));
        ASSERT_TRUE(run(root.program, root.arguments));
        QTest::qWait(300);
        ColourWindow ours(Qt::red, QRect(220, 220, 120, 120), Qt::Tool | Qt::WindowStaysOnTopHint);
        ASSERT_TRUE(showAndWait(ours));
        const QString file = outputFolder() + QStringLiteral("/root-colour.mp4");
        // Both turns use one name, and a start refuses a file that already exists.
        QFile::remove(file);
        ScreenStreamSettings settings = areaSettings(QRect(200, 200, 200, 160), file);
        settings.excluded = {quint32(ours.winId())};
        auto stream = ScreenStream::start(settings, {});
        ASSERT_TRUE(stream.ok()) << stream.error().message.toStdString();
        QTest::qWait(800);
        ASSERT_TRUE(stream.value()->stop().ok());
        const RgbFrame frame = frameAt(file, 0.4, 200, 160);
        // The window covers 20 to 139 of the picture both ways, as it sits 20 pixels inside the
        // recorded area. (190, 150) is therefore bare desktop and (80, 80) the window's centre.
        const std::vector<int> bare = frame.at(190, 150);
        const std::vector<int> behind = frame.at(80, 80);
        // For the plain root colour no fixed value is required, only that the window's place
        // matches the desktop around it.
        if (root.colour.isValid()) {
            EXPECT_NEAR(bare[0], root.colour.red(), 8);
            EXPECT_NEAR(bare[1], root.colour.green(), 8);
            EXPECT_NEAR(bare[2], root.colour.blue(), 8);
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(behind[i], bare[i], 8) << "channel " << i << " of the window's place";
    }
    // The root belongs to the whole X server, so its properties and colour would otherwise stay as
    // this test left them.
    run(QStringLiteral("xprop"), unpublish);
    run(QStringLiteral("xsetroot"), {"-solid", "#000000"});
}

TEST(ScreenStream, AWindowResizedWhileRecordedKeepsItsShape)
{
    // A white window with a black square in its middle, recorded at its first size.
    class Square : public QWidget {
    public:
        Square()
        {
            setWindowFlags(Qt::FramelessWindowHint);
            setGeometry(300, 300, 240, 160);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.fillRect(rect(), Qt::white);
            // Half the shorter side: 80 for 240 × 160 and again 80 for 160 × 320. The square on
            // the screen thus stays the same, and a change in the film comes from the scaling
            // alone.
            const int side = std::min(width(), height()) / 2;
            painter.fillRect(
                QRect(0, 0, side, side).translated(rect().center() - QPoint(side / 2, side / 2)), Qt::black);
        }
    } window;
    ASSERT_TRUE(showAndWait(window));
    const QString file = outputFolder() + QStringLiteral("/resized.mp4");
    QFile::remove(file);
    ScreenStreamSettings settings;
    settings.window = quint32(window.winId());
    // The film's size is fixed at the start; the later shape of the window has to be fitted into
    // it.
    settings.size = QSize(240, 160);
    settings.file = file;
    auto stream = ScreenStream::start(settings, {});
    ASSERT_TRUE(stream.ok()) << stream.error().message.toStdString();
    QTest::qWait(700);
    // Made tall and moved: the picture follows it and keeps its shape.
    window.setGeometry(100, 120, 160, 320);
    // The change comes about 0.7 s into the film. The pictures examined below, at 0.3 s and 1.7 s,
    // lie well to either side of it, which leaves time for the new geometry to take effect.
    QTest::qWait(1300);
    ASSERT_TRUE(stream.value()->stop().ok());

    // The black square's width and height in a picture, measured through its middle.
    const auto square = [](const RgbFrame& frame) {
        // Counts dark pixels along row 80 and column 120, the middle of the film. This works only
        // while nothing else on those lines is dark.
        int across = 0;
        int down = 0;
        for (int x = 0; x < 240; ++x)
            across += frame.at(x, 80)[0] < 60 ? 1 : 0;
        for (int y = 0; y < 160; ++y)
            down += frame.at(120, y)[0] < 60 ? 1 : 0;
        return std::make_pair(across, down);
    };
    const auto [wideAcross, wideDown] = square(frameAt(file, 0.3, 240, 160));
    EXPECT_NEAR(wideAcross, 80, 4);
    EXPECT_NEAR(wideDown, 80, 4);
    // Tall now: letterboxed into the first size, 80 × 160 of picture with a 40 × 40 square,
    // black bars beside it; the square stays square.
    const RgbFrame tall = frameAt(file, 1.7, 240, 160);
    // The scale is min(240 / 160, 160 / 320) = 0.5, which puts the window in columns 80 to 159.
    // Row 10 is above the square, which begins near row 60, so it must be white.
    EXPECT_GT(tall.at(120, 10)[0], 200) << "the window's white is in the middle";
    EXPECT_LT(tall.at(20, 80)[0], 40) << "a bar beside the picture";
    int across = 0;
    // Only the window's own columns are counted. The bars are as dark as the square, so the
    // full-width count used for the first picture would include them.
    for (int x = 80; x < 160; ++x)
        across += tall.at(x, 80)[0] < 60 ? 1 : 0;
    int down = 0;
    for (int y = 0; y < 160; ++y)
        down += tall.at(120, y)[0] < 60 ? 1 : 0;
    EXPECT_NEAR(across, 40, 3);
    EXPECT_NEAR(down, 40, 3);
}

TEST(ScreenStream, AWindowRecordingShowsTheWindowAlsoWhereItIsCovered)
{
    ColourWindow blue(Qt::blue, QRect(300, 300, 240, 160));
    ASSERT_TRUE(showAndWait(blue));
    // Reaches past the blue window on every side, so none of it is left uncovered on the screen.
    ColourWindow yellow(Qt::yellow, QRect(280, 280, 300, 220), Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(showAndWait(yellow));
    const QString file = outputFolder() + QStringLiteral("/window.mp4");
    ScreenStreamSettings settings;
    settings.window = quint32(blue.winId());
    settings.size = QSize(240, 160);
    settings.fps = 30;
    settings.file = file;
    auto stream = ScreenStream::start(settings, {});
    ASSERT_TRUE(stream.ok()) << stream.error().message.toStdString();
    QTest::qWait(1000);
    ASSERT_TRUE(stream.value()->stop().ok());
    const std::vector<int> middle = frameAt(file, 0.5, 240, 160).at(120, 80);
    // Yellow is strong in red and weak in blue, the reverse of what is asked here, so a grab of
    // the screen instead of the window would fail both checks.
    EXPECT_LT(middle[0], 60);
    EXPECT_GT(middle[2], 200);
}

TEST(ScreenStream, AWindowRecordingShowsThePointerAndARingWhereAButtonWentDown)
{
    const QRect geometry(300, 300, 240, 160);
    ColourWindow blue(Qt::blue, geometry);
    ASSERT_TRUE(showAndWait(blue));
    const QSize size(240, 160);
    const QString file = outputFolder() + QStringLiteral("/window-pointer.mp4");
    ScreenStreamSettings settings;
    settings.window = quint32(blue.winId());
    settings.size = size;
    settings.fps = 30;
    settings.showsCursor = true;
    settings.showsClicks = true;
    settings.file = file;
    // The pointer rests off-centre in the window, so a picture placed wrongly on the root
    // puts the ring elsewhere.
    const QPoint inWindow(70, 50);
    // Moved before the start, so that the pointer is in place from the first picture on.
    ASSERT_TRUE(XTools::movePointer(blue.mapToGlobal(inWindow)));
    auto stream = ScreenStream::start(settings, {});
    ASSERT_TRUE(stream.ok()) << stream.error().message.toStdString();
    QTest::qWait(500);
    // The button is held for 300 ms and the recording goes on for 700 ms after it is released,
    // long enough for the ring to vanish again within the film.
    ASSERT_TRUE(XTools::xdotool({"mousedown", "1"}));
    QTest::qWait(300);
    ASSERT_TRUE(XTools::xdotool({"mouseup", "1"}));
    QTest::qWait(700);
    ASSERT_TRUE(stream.value()->stop().ok());

    const Decoded decoded = decode(file, size);
    ASSERT_GT(decoded.frames.size(), 20u);
    // The pointer's image: pixels far from the window's blue right at the pointer's tip.
    int pointerFrames = 0;
    int ringFrames = 0;
    QPointF ringCentre;
    for (const QByteArray& frame : decoded.frames) {
        bool pointer = false;
        for (int dy = 0; dy < 10 && !pointer; ++dy) {
            for (int dx = 0; dx < 6 && !pointer; ++dx) {
                const std::vector<int> c = rgb(frame, size, inWindow + QPoint(dx, dy));
                // The window's blue has full blue and no red or green. A dark pointer pixel falls
                // short in blue, a white one is high in red and green, so either kind of pointer
                // is told from the background.
                pointer = c[2] < 120 || (c[0] > 150 && c[1] > 150);
            }
        }
        pointerFrames += pointer ? 1 : 0;
        // The ring's yellow over the blue, and where its pixels gather.
        QPointF sum;
        int count = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const std::vector<int> c = rgb(frame, size, QPoint(x, y));
                // Plain blue fails for lack of red and a white pointer for too much blue; the
                // ring's yellow mixed with blue lies between them.
                if (c[0] > 100 && c[1] > 70 && c[2] < 170) {
                    sum += QPointF(x, y);
                    ++count;
                }
            }
        }
        // More than 40 such pixels are needed, so a few blended ones at the pointer's edge do not
        // make a ring.
        if (count > 40) {
            ++ringFrames;
            // The centre is the mean position of the ring's pixels and is taken once, from the
            // second picture that shows it. With fewer than two it stays at (0, 0) and the
            // position checks fail as well.
            if (ringFrames == 2)
                ringCentre = sum / count;
        }
    }
    EXPECT_GT(pointerFrames, int(decoded.frames.size()) / 2) << "the pointer is missing from the window's pictures";
    EXPECT_GE(ringFrames, 3) << "no ring where the button went down";
    // At 30 pictures a second half a second is 15; five more are allowed.
    EXPECT_LE(ringFrames, 20) << "the ring stays half a second";
    EXPECT_NEAR(ringCentre.x(), inWindow.x(), 6);
    EXPECT_NEAR(ringCentre.y(), inWindow.y(), 6);
}

TEST(ScreenStream, AWindowThatClosesEndsTheStreamByItselfWithThePicturesSoFar)
{
    auto window = std::make_unique<ColourWindow>(Qt::magenta, QRect(300, 300, 160, 120));
    ASSERT_TRUE(showAndWait(*window));
    const QString file = outputFolder() + QStringLiteral("/closed.mp4");
    ScreenStreamSettings settings;
    settings.window = quint32(window->winId());
    settings.size = QSize(160, 120);
    settings.file = file;
    std::atomic<bool> ended = false;
    QString reason;
    auto stream = ScreenStream::start(settings, [&](QString why) {
        // The reason is stored before the flag. The test reads it only after seeing the flag, and
        // the atomic store makes the earlier write visible even if the callback runs on another
        // thread.
        reason = why;
        ended = true;
    });
    ASSERT_TRUE(stream.ok()) << stream.error().message.toStdString();
    QTest::qWait(1500);
    // Destroying the widget closes the native window while the stream is still recording it.
    window.reset();
    // Keeps the event loop running while it waits, for at most 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 5000));
    // The text says that the window is closed or minimised. It is compared word for word, as is
    // the same message for a refused start in the next test.
    EXPECT_EQ(reason, QStringLiteral("окно закрыто или свёрнуто"));
    // stop() must still succeed for a stream that has already ended by itself.
    EXPECT_TRUE(stream.value()->stop().ok());
    EXPECT_NEAR(durationOf(file), 1.5, 0.4);
}

TEST(ScreenStream, AStartThatFailsLeavesNoFileAndATakenFileIsNeverOverwritten)
{
    const QString folder = outputFolder();
    const QString gone = folder + QStringLiteral("/gone.mp4");
    ScreenStreamSettings settings;
    settings.window = 0x7ffffff; // no such window
    settings.size = QSize(64, 64);
    settings.file = gone;
    auto refused = ScreenStream::start(settings, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, QStringLiteral("окно закрыто или свёрнуто"));
    EXPECT_FALSE(QFile::exists(gone));

    const QString taken = folder + QStringLiteral("/taken.mp4");
    QFile existing(taken);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("someone's film");
    // Closed before the start, so that the bytes are in the file when the stream meets it.
    existing.close();
    auto overwrite = ScreenStream::start(areaSettings(QRect(0, 0, 64, 64), taken), {});
    EXPECT_FALSE(overwrite.ok());
    QFile after(taken);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // A refusal alone is not enough: the file could have been emptied before the error was
    // returned.
    EXPECT_EQ(after.readAll(), QByteArray("someone's film"));
}

TEST(ScreenStream, AMicrophoneThatDoesNotOpenIsReportedAndTheSegmentRecordsWithout)
{
    const QString file = outputFolder() + QStringLiteral("/no-microphone.mp4");
    ScreenStreamSettings settings = areaSettings(QRect(0, 0, 64, 64), file);
    settings.microphone = true;
    settings.microphoneSource = QStringLiteral("no-such-microphone");
    auto stream = ScreenStream::start(settings, {});
    ASSERT_TRUE(stream.ok()) << stream.error().message.toStdString();
    // The text says that there is no such sound source. The start itself succeeds and the problem
    // is reported separately, so a caller has to ask for it.
    EXPECT_EQ(
        stream.value()->microphoneProblem(), std::optional<QString>(QStringLiteral("нет такого источника звука")));
    QTest::qWait(500);
    ASSERT_TRUE(stream.value()->stop().ok());
    const QJsonObject probe = probeMedia(file);
    EXPECT_FALSE(streamOfType(probe, "video").isEmpty());
    // With no sound to record, the film must have no audio stream at all, not an empty one.
    EXPECT_TRUE(streamOfType(probe, "audio").isEmpty());
}

// The child half of the crash test: records until it is killed.
TEST(ScreenStreamCrash, Child)
{
    // In an ordinary run of all tests no role is set and this one is skipped; otherwise it would
    // record for a minute.
    if (childRole().isEmpty())
        GTEST_SKIP() << "runs as the child of KilledMidwayLeavesAPlayableFile";
    ClockWindow clock;
    clock.move(100, 100);
    ASSERT_TRUE(showAndWait(clock));
    // The role is the path of the film to write, chosen by the parent.
    auto stream = ScreenStream::start(areaSettings(QRect(QPoint(100, 100), clock.size()), childRole()), {});
    ASSERT_TRUE(stream.ok());
    std::printf("recording\n");
    // Standard output to a pipe is buffered in blocks, so without the flush the parent would not
    // see the word it waits for.
    std::fflush(stdout);
    // Longer than the parent lets it live. stop() is not called, so the file is left as it is in
    // the middle of a recording.
    QTest::qWait(60000);
}

TEST(ScreenStreamCrash, KilledMidwayLeavesAPlayableFile)
{
    const QString file = outputFolder() + QStringLiteral("/killed.mp4");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUOBIX_CHILD_ROLE"), file);
    QProcess child;
    child.setProcessEnvironment(environment);
    // Starts this same test program again, limited to the child's test.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ScreenStreamCrash.Child")});
    ASSERT_TRUE(child.waitForStarted());
    // The recording has to be running before the 3 seconds are counted. A child that has already
    // ended also gets past this point, but then fails the check of its exit status.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child.readAllStandardOutput().contains("recording"); }, 20000)
        || child.state() != QProcess::Running);
    QTest::qWait(3000);
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    // SIGKILL cannot be caught, so nothing was finalised. A crash exit also shows that the child
    // was still alive until then, since one that failed or skipped would have ended normally.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    const QJsonObject probe = probeMedia(file, true);
    const int frames = streamOfType(probe, "video")["nb_read_frames"].toString().toInt();
    // Of the 3 seconds waited, 0.5 and 0.1 may be missing at the end. That leaves 2.4 seconds, or
    // about 72 pictures at 30 a second.
    EXPECT_GE(frames / 30.0, 3.0 - 0.5 - 0.1) << "pictures that reached the file: " << frames;
    // The fragmented file plays to its end without a broken tail.
    EXPECT_EQ(runFfmpeg({"-v", "error", "-xerror", "-i", file, "-f", "null", "-"}), QString());
}
