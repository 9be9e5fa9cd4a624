// The history on the real X server: other programs own the clipboard from their own windows.
#include "ClipStoreTestKit.h"

#include "SolidPng.h"
#include "app/base/AppNotifier.h"
#include "capture/Shot.h"
#include "library/ClipIndex.h"
#include "library/ClipPicture.h"
#include "platform/Folders.h"
#include "support/ClipboardOwner.h"
#include "support/EventWait.h"
#include "support/FileTools.h"

#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csetjmp>
#include <thread>
#include <vector>

#include <png.h>
#include <sys/resource.h>

#include <signal.h>

using namespace Qt::Literals::StringLiterals;

namespace {

void installEntries()
{
    const QString folder = Folders::applicationSupport() + u"/applications/"_s;
    writeFile(folder + u"org.example.Notes.desktop"_s,
        "[Desktop Entry]\nType=Application\nName=Notes\nName[ru]=Заметки\nExec=notes\nStartupWMClass=NotesWindow\n");
    writeFile(folder + u"org.keepassxc.KeePassXC.desktop"_s,
        "[Desktop Entry]\nType=Application\nName=KeePassXC\nExec=keepassxc\nStartupWMClass=KeePassXC\n");
}

QByteArray pngBytes(int width, int height)
{
    return solidPng(QSize(width, height), Qt::magenta);
}

// The longest the main thread went without serving a 10 ms timer, since the watch was made.
class StallWatch {
public:
    StallWatch()
    {
        clock.start();
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        ticker.start(10);
    }
    qint64 longestGap() const { return longest; }
    qint64 elapsed() const { return clock.elapsed(); }

private:
    QElapsedTimer clock;
    QTimer ticker;
    qint64 longest = 0;
    qint64 last = 0;
};

// A PNG far larger in pixels than in bytes, written a row at a time: its top half red, its
// bottom half blue. Empty when libpng failed.
QByteArray halvesPng(int width, int height)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), qsizetype(length));
        },
        [](png_structp) {});
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> red(size_t(width) * 3), blue(size_t(width) * 3);
    for (int x = 0; x < width; ++x) {
        red[size_t(x) * 3] = 255;
        blue[size_t(x) * 3 + 2] = 255;
    }
    for (int y = 0; y < height; ++y)
        png_write_row(png, (y < height / 2 ? red : blue).data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The most memory this process has held so far, in megabytes.
long peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Lets the store see and read everything the server has delivered so far.
void quiet(int ms = 700)
{
    waitForEvents([] { return false; }, ms);
}

class ClipStoreDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        freshHistory();
        installEntries();
        ASSERT_TRUE(notes.isReady());
        ASSERT_TRUE(notes.activate());
        store = std::make_unique<ClipStore>();
        store->start();
    }
    void TearDown() override { store.reset(); }

    bool recorded(qsizetype count, int timeoutMs = 5000)
    {
        return waitForEvents(
            [&] { return store->items().size() >= count && store->capturesRunning() == 0; }, timeoutMs);
    }

    ClipboardOwner notes {"notes", "NotesWindow"};
    std::unique_ptr<ClipStore> store;
};

TEST_F(ClipStoreDesktop, KindsAndSourceProgramAreRecorded)
{
    struct Case {
        const char* name;
        QList<std::pair<QByteArray, QByteArray>> offers;
        ClipItem::Kind kind;
        QString text;
    } cases[] = {
        {"text with rich text and HTML",
            {{"UTF8_STRING", "Привет"}, {"text/rtf", "{\\rtf1 Привет}"}, {"text/html", "<b>Привет</b>"}},
            ClipItem::Kind::text, u"Привет"_s},
        {"link", {{"UTF8_STRING", "  https://quobix.ru/a  "}}, ClipItem::Kind::link, u"https://quobix.ru/a"_s},
        {"files from a file manager",
            {{"text/uri-list", "file:///home/u/%D0%B0.txt\r\nfile:///home/u/b.txt\r\n"},
                {"UTF8_STRING", "а.txt b.txt"}},
            ClipItem::Kind::file, u"а.txt\nb.txt"_s},
        {"picture beside blank text", {{"UTF8_STRING", " "}, {"image/png", pngBytes(30, 20)}}, ClipItem::Kind::image,
            {}},
    };
    qsizetype count = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(notes.own(c.offers)) << c.name;
        ASSERT_TRUE(recorded(++count)) << c.name;
        const ClipItem& item = store->items().first();
        EXPECT_EQ(item.kind, c.kind) << c.name;
        EXPECT_EQ(item.text, c.text) << c.name;
        EXPECT_EQ(item.app, u"org.example.Notes"_s) << c.name;
        EXPECT_EQ(item.appName, u"Заметки"_s) << c.name;
    }
    const ClipItem image = store->items().first();
    EXPECT_EQ(image.width, 30);
    EXPECT_EQ(image.height, 20);
    const ClipItem text = store->items().last();
    EXPECT_TRUE(text.hasRtf && text.hasHtml);
    store->flush();
    EXPECT_EQ(readAll(ClipStore::file(text.id, u"html"_s)), "<b>Привет</b>");
    EXPECT_EQ(readAll(ClipStore::file(image.id, u"png"_s)), pngBytes(30, 20));
    EXPECT_EQ(store->items()[1].files, (QStringList {u"/home/u/а.txt"_s, u"/home/u/b.txt"_s}));

    // The program may also name itself by its application id.
    ClipboardOwner editor("gnome-text-editor", "Gnome-text-editor", "org.gnome.TextEditor");
    ASSERT_TRUE(editor.activate());
    ASSERT_TRUE(editor.own({{"UTF8_STRING", "from the editor"}}));
    ASSERT_TRUE(recorded(++count));
    EXPECT_EQ(store->items().first().app, u"org.gnome.TextEditor"_s);
    EXPECT_EQ(store->items().first().appName, std::nullopt);
}

TEST_F(ClipStoreDesktop, PasswordsTransientCopiesAndOwnWritesAreSkipped)
{
    ClipboardOwner keepass("keepassxc", "KeePassXC");
    ASSERT_TRUE(keepass.activate());
    ASSERT_TRUE(keepass.own({{"UTF8_STRING", "hunter2"}}));
    quiet();
    ASSERT_TRUE(notes.activate());
    ASSERT_TRUE(notes.own({{"UTF8_STRING", "hunter3"}, {"x-kde-passwordManagerHint", "secret"}}));
    quiet();
    ASSERT_TRUE(notes.own({{"UTF8_STRING", "generated"}, {"org.nspasteboard.TransientType", ""}}));
    quiet();
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_EQ(keepass.served() + notes.served(), 0) << "a skipped secret is never even read";

    ASSERT_TRUE(notes.own({{"UTF8_STRING", "ordinary"}}));
    ASSERT_TRUE(recorded(1));
    const ClipItem ordinary = store->items().first();

    // Writing a record back puts it on the clipboard without recording it again.
    ASSERT_TRUE(notes.own({{"UTF8_STRING", "second"}}));
    ASSERT_TRUE(recorded(2));
    QSignalSpy announced(&AppNotifier::shared(), &AppNotifier::clipsChanged);
    ASSERT_TRUE(store->write(ordinary, false));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"ordinary"_s);
    quiet();
    EXPECT_EQ(announced.size(), 1) << "only the move to the front; the write itself is not read back";
    ASSERT_EQ(store->items().size(), 2);
    EXPECT_EQ(store->items().first().id, ordinary.id);

    // With the switches off the same copies are recorded.
    PrefStore::shared().set(QLatin1String(PrefKey::clipIgnoreConcealed), false);
    PrefStore::shared().set(QLatin1String(PrefKey::clipIgnoreApps), QStringList {u"org.example.Other"_s});
    ASSERT_TRUE(notes.own({{"UTF8_STRING", "hunter3"}, {"x-kde-passwordManagerHint", "secret"}}));
    ASSERT_TRUE(recorded(3));
    ASSERT_TRUE(keepass.activate());
    ASSERT_TRUE(keepass.own({{"UTF8_STRING", "hunter2"}}));
    ASSERT_TRUE(recorded(4));
    EXPECT_EQ(store->items().first().app, u"org.keepassxc.KeePassXC"_s);
}

TEST_F(ClipStoreDesktop, WhatWasThereBeforeAndWhatCameWhileOffIsNeverRecorded)
{
    store.reset();
    ASSERT_TRUE(notes.own({{"UTF8_STRING", "before the start"}}));
    store = std::make_unique<ClipStore>();
    store->start();
    quiet();
    EXPECT_TRUE(store->items().isEmpty());

    PrefStore::shared().set(QLatin1String(PrefKey::clipHistory), false);
    ASSERT_TRUE(notes.own({{"UTF8_STRING", "while off"}}));
    quiet();
    PrefStore::shared().set(QLatin1String(PrefKey::clipHistory), true);
    quiet();
    EXPECT_TRUE(store->items().isEmpty());
    ASSERT_TRUE(notes.own({{"UTF8_STRING", "after"}}));
    ASSERT_TRUE(recorded(1));
    EXPECT_EQ(store->items().first().text, u"after"_s);
}

TEST_F(ClipStoreDesktop, HungOwnerNeverFreezesTheInterface)
{
    notes.setHung(true);
    ASSERT_TRUE(notes.own({{"UTF8_STRING", "never answered"}}));
    const StallWatch watch;
    waitForEvents([&] { return watch.elapsed() > 2500; }, 4000);
    EXPECT_LT(watch.longestGap(), 300) << "the main thread stalled";
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_EQ(store->capturesRunning(), 0) << "the read gave up";

    notes.setHung(false);
    ASSERT_TRUE(notes.own({{"UTF8_STRING", "answered"}}));
    ASSERT_TRUE(recorded(1));
}

// A shot of ours goes on the clipboard before its PNG is encoded. The history takes it from
// this process and waits for the PNG off the main thread; asked through the X server, the main
// thread would have to serve the PNG and wait for it there.
TEST_F(ClipStoreDesktop, OurShotIsRecordedWithoutHoldingTheInterfaceWhileItsPngIsMade)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    QPromise<std::optional<QByteArray>> encoding;
    Shot shot;
    shot.image = image;
    shot.pendingPng = encoding.future();
    encoding.start();
    std::thread encoder([&encoding, png] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        encoding.addResult(png);
        encoding.finish();
    });

    const StallWatch watch;
    EXPECT_TRUE(shot.copyToPasteboard().result());
    const bool done = recorded(1);
    encoder.join();
    ASSERT_TRUE(done);
    EXPECT_LT(watch.longestGap(), 300) << "the main thread stalled";
    const ClipItem item = store->items().first();
    EXPECT_EQ(item.kind, ClipItem::Kind::image);
    EXPECT_EQ(item.width, 40);
    EXPECT_EQ(item.sig, u"i:"_s + ClipText::hash(png)) << "the same record as read from another program";
}

TEST_F(ClipStoreDesktop, ImageWhoseFileIsGoneLeavesTheClipboardAlone)
{
    ASSERT_TRUE(notes.own({{"UTF8_STRING", "keep me"}, {"image/png", pngBytes(4, 4)}}));
    ASSERT_TRUE(recorded(1));
    ASSERT_TRUE(notes.own({{"image/png", pngBytes(5, 5)}}));
    ASSERT_TRUE(recorded(2));
    const ClipItem image = store->items().first();
    const ClipItem text = store->items().last();
    store->flush();
    ASSERT_TRUE(QFile::remove(ClipStore::file(image.id, u"png"_s)));

    EXPECT_FALSE(store->write(image, false));
    EXPECT_EQ(store->items().first().id, image.id);
    EXPECT_EQ(store->items().first().date, image.date) << "nothing was pasted: the record stays where it was";
    const QImage onClipboard = QGuiApplication::clipboard()->image();
    EXPECT_EQ(onClipboard.width(), 5) << "the other program still owns the clipboard";

    // A text record is still written.
    ASSERT_TRUE(store->write(text, true));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"keep me"_s);
}

TEST_F(ClipStoreDesktop, LargeImageArrivesInSteps)
{
    // Noise does not compress: a PNG of several megabytes, which Qt hands over in steps (INCR).
    QImage noise(1200, 900, QImage::Format_RGB32);
    quint32 seed = 1;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            noise.setPixel(x, y, seed >> 8);
        }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(noise.save(&buffer, "PNG"));
    ASSERT_GT(png.size(), 2000000);
    auto data = new QMimeData;
    data->setData(u"image/png"_s, png);
    QGuiApplication::clipboard()->setMimeData(data);
    ASSERT_TRUE(recorded(1, 15000));
    const ClipItem image = store->items().first();
    EXPECT_EQ(image.kind, ClipItem::Kind::image);
    EXPECT_EQ(image.width, 1200);
    EXPECT_EQ(image.sig, u"i:"_s + ClipText::hash(png));
}

TEST_F(ClipStoreDesktop, PictureOfManyMorePixelsThanQtDecodesWholeIsRecordedWithItsSize)
{
    // 9000 × 9000 would take 324 MB decoded, past the image reader's limit; its PNG is small.
    const QByteArray png = halvesPng(9000, 9000);
    ASSERT_FALSE(png.isEmpty());
    ASSERT_LT(png.size(), 2000000);
    QTemporaryDir place;
    const QString file = place.filePath(u"big.png"_s);
    ASSERT_TRUE(writeFile(file, png));
    const long before = peakMegabytes();

    QProcess xclip;
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-t"_s, u"image/png"_s, u"-i"_s, file});
    ASSERT_TRUE(xclip.waitForFinished(10000)) << "xclip serves the clipboard from a child of its own";
    ASSERT_TRUE(recorded(1, 30000));
    const ClipItem image = store->items().first();
    EXPECT_EQ(image.kind, ClipItem::Kind::image);
    EXPECT_EQ(image.width, 9000);
    EXPECT_EQ(image.height, 9000);
    store->flush();
    EXPECT_EQ(readAll(ClipStore::file(image.id, u"png"_s)), png) << "stored as copied";

    // The card's picture: scaled down as it is read, both halves in place.
    QFile stored(ClipStore::file(image.id, u"png"_s));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QImage thumb = ClipPicture::thumbnail(&stored, 440);
    ASSERT_EQ(thumb.size(), QSize(440, 440));
    EXPECT_EQ(thumb.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(thumb.pixelColor(430, 430), QColor(Qt::blue));
    EXPECT_LT(peakMegabytes() - before, 150) << "never the whole picture in memory";

    // Bytes that only start like a PNG are no picture: nothing is recorded.
    QByteArray broken = png.left(png.size() / 2);
    ASSERT_TRUE(writeFile(file, broken));
    xclip.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-t"_s, u"image/png"_s, u"-i"_s, file});
    ASSERT_TRUE(xclip.waitForFinished(10000));
    quiet(3000);
    EXPECT_EQ(store->capturesRunning(), 0);
    EXPECT_EQ(store->items().size(), 1);
}

bool appRegistered()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(u"ru.quobix.mac"_s);
}

TEST(ClipHistoryProcess, CopyJustBeforeSigtermIsInTheIndex)
{
    freshHistory();
    ASSERT_FALSE(appRegistered()) << "another copy runs on this test bus";
    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(QUOBIX_BINARY), {});
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(waitForEvents([] { return appRegistered() && QFileInfo::exists(ClipFiles::folder()); }, 15000));
    waitForEvents([] { return false; }, 1000);

    ClipboardOwner notes("notes", "NotesWindow");
    ASSERT_TRUE(notes.activate());
    ASSERT_TRUE(notes.own({{"UTF8_STRING", "copied just before quitting"}}));
    waitForEvents([] { return false; }, 300);
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitCode(), 0);

    const ClipIndex::Decoded index = ClipIndex::decode(readAll(ClipStore::indexFile()));
    ASSERT_EQ(index.items.size(), 1);
    EXPECT_EQ(index.items.first().text, u"copied just before quitting"_s);
    EXPECT_EQ(QFileInfo(ClipFiles::folder()).permissions() & 0x0777, 0x0700);
    EXPECT_EQ(QFileInfo(ClipStore::indexFile()).permissions() & 0x0777, 0x0600);
}

} // namespace
