// A recording made with the real application as a user makes one: the hot key, a dragged
// area over a window that keeps changing while a tone plays, the panel's Return, the
// countdown, a pause on the bar, a resume by hot key, and a click on the tray to stop.
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "support/AppStderr.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"
#include "support/SystemTone.h"
#include "support/XTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A window that repaints itself in a new colour thirty times a second.
class ChangingWindow : public QWidget {
public:
    explicit ChangingWindow(QRect geometry)
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(geometry);
        connect(&timer, &QTimer::timeout, this, [this] {
            ++tick;
            update();
        });
        timer.start(33);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor::fromHsv((tick * 7) % 360, 200, 220));
    }

private:
    QTimer timer;
    int tick = 0;
};

bool key(const char* combo)
{
    return XTools::xdotool({QStringLiteral("key"), QString::fromLatin1(combo)});
}

bool clickAt(QPoint at)
{
    return XTools::xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("1")});
}

// Waits, keeping this process's windows painting, until `condition` holds.
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// A file of the recordings folder that has content: the moment its segment really records.
bool hasContent(const QString& path)
{
    return QFileInfo(path).size() > 0;
}

QStringList folderFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The application's shown windows that cover the whole screen (a selection, a veil).
qsizetype screenCovers()
{
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    return XTools::shownAppWindows([&](WId, const XTools::WindowState& state) {
        return state.rootGeometry.width() >= screen.width() && state.rootGeometry.height() >= screen.height();
    }).size();
}

// The application's shown windows of exactly this place.
qsizetype windowsAt(const QRect& place)
{
    return XTools::shownAppWindows([&](WId, const XTools::WindowState& state) {
        return state.rootGeometry == place;
    }).size();
}

} // namespace

// Alt+F4 on the recording panel (the window manager's close) takes it the way its Escape does:
// frame and veil leave the screen with it, and the next capture works at once.
TEST(RecordingRouteDesktop, WindowManagerCloseOfThePanelClearsTheScreen)
{
    RecSettings::registerDefaults();
    PrefStore& prefs = PrefStore::shared();
    QTemporaryDir folder;
    prefs.set(QString::fromLatin1(PrefKey::recFolder), folder.path());
    prefs.set(QString::fromLatin1(PrefKey::recRememberArea), false);
    prefs.set(QString::fromLatin1(PrefKey::recPin), false);
    prefs.set(QString::fromLatin1(PrefKey::shotFreeze), false);
    prefs.set(QString::fromLatin1(PrefKey::afterShotSave), true);
    for (const char* key : {PrefKey::afterShotCopy, PrefKey::afterShotOverlay, PrefKey::afterShotUpload,
             PrefKey::afterShotAnnotate, PrefKey::afterShotPin})
        prefs.set(QString::fromLatin1(key), false);

    QProcess app;
    app.start(QStringLiteral(QUOBIX_BINARY), {});
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_FALSE(XTools::trayIconOfApp().isEmpty());

    // The area selector comes up (the hot key is bound shortly after the tray), then a drag.
    const QRect area(300, 250, 400, 300);
    ASSERT_TRUE(waitFor(
        [] {
            key("ctrl+shift+7");
            return waitFor([] { return screenCovers() > 0; }, 1000);
        },
        15000));
    QTest::qWait(200);
    ASSERT_TRUE(XTools::drag(area.topLeft(), area.bottomRight() + QPoint(1, 1)));
    // The panel with its resizable frame and the veil that catches every click.
    const QRect frame = area.adjusted(-10, -10, 10, 10);
    ASSERT_TRUE(waitFor([&] { return windowsAt(frame) == 1 && screenCovers() > 0; }, 5000));
    QTest::qWait(500); // the panel takes the keyboard

    ASSERT_TRUE(key("alt+F4"));
    EXPECT_TRUE(waitFor([] { return screenCovers() == 0; }, 3000)) << "the veil stayed";
    EXPECT_EQ(windowsAt(frame), 0) << "the frame stayed";

    // An area shot right away.
    const QRect shot(350, 300, 200, 150);
    ASSERT_TRUE(key("ctrl+shift+4"));
    ASSERT_TRUE(waitFor([] { return screenCovers() > 0; }, 3000)) << "no selection after the close";
    QTest::qWait(200);
    ASSERT_TRUE(XTools::drag(shot.topLeft(), shot.bottomRight() + QPoint(1, 1)));
    const auto saved = [&] {
        const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
        return files.size() == 1 && !QImage(folder.path() + '/' + files.first()).isNull();
    };
    EXPECT_TRUE(waitFor(saved, 10000)) << QDir(folder.path()).entryList().join(", ").toStdString();
    if (saved()) {
        const QString name = QDir(folder.path()).entryList({QStringLiteral("*.png")}, QDir::Files).first();
        EXPECT_EQ(QImage(folder.path() + '/' + name).size(), shot.size());
    }

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(unexpectedWarnings(app.readAllStandardError()), QStringList());
}

TEST(RecordingRouteDesktop, RecordPauseResumeAndStopFromTheTray)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_FAIL() << "the test desktop has no tray host";
    RecSettings::registerDefaults();
    PrefStore& prefs = PrefStore::shared();
    prefs.set(QString::fromLatin1(PrefKey::sound), true);
    prefs.set(QString::fromLatin1(PrefKey::mic), false);
    prefs.set(QString::fromLatin1(PrefKey::recCountdown), 3);
    prefs.set(QString::fromLatin1(PrefKey::recRememberArea), false);
    prefs.set(QString::fromLatin1(PrefKey::recAutoZoom), false);
    prefs.set(QString::fromLatin1(PrefKey::recKeys), 0);
    prefs.set(QString::fromLatin1(PrefKey::recControls), true);
    prefs.set(QString::fromLatin1(PrefKey::afterRecOverlay), true);
    const QString folder = RecSettings::folder();
    QDir(folder).removeRecursively();

    SystemTone tone(0.4, 440, 60);
    ASSERT_TRUE(tone.isPlaying());

    QProcess app;
    app.start(QStringLiteral(QUOBIX_BINARY), {});
    ASSERT_TRUE(app.waitForStarted());
    const QRect trayIcon = XTools::trayIconOfApp();
    ASSERT_FALSE(trayIcon.isEmpty());

    // Shown after the application's own windows, so it lies on top of them.
    const QRect area(200, 150, 400, 300);
    ChangingWindow window(area.adjusted(-40, -40, 40, 40));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);

    ASSERT_TRUE(key("ctrl+shift+7"));
    QTest::qWait(800); // the selector comes up
    ASSERT_TRUE(XTools::drag(area.topLeft(), area.bottomRight() + QPoint(1, 1)));
    QTest::qWait(1000); // the panel comes up and takes the keyboard
    ASSERT_TRUE(key("Return"));

    // The countdown, then the first segment records.
    QString base;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QString& name : folderFiles(folder)) {
                if (name.endsWith(QLatin1String(".mp4")) && !name.startsWith(QLatin1Char('.'))
                    && hasContent(folder + '/' + name))
                    base = folder + '/' + name;
            }
            return !base.isEmpty();
        },
        8000));
    QElapsedTimer segment;
    segment.start();
    QTest::qWait(3000);

    // The bar: the app's 52-pt-high window at the bottom; pause is the second button from the
    // right after the grip, discard and restart.
    const QList<XTools::WindowState> bars = XTools::shownAppWindows(
        [](WId, const XTools::WindowState& state) { return state.rootGeometry.height() == 52; });
    ASSERT_EQ(bars.size(), 1);
    const QRect bar = bars.first().rootGeometry;
    ASSERT_TRUE(clickAt(QPoint(bar.right() + 1 - 140, bar.center().y())));
    double recorded = segment.nsecsElapsed() / 1e9;
    QTest::qWait(2000);

    ASSERT_TRUE(key("ctrl+shift+0"));
    const QString second = QFileInfo(base).path() + '/' + QFileInfo(base).completeBaseName() + " (часть 2).mp4";
    ASSERT_TRUE(waitFor([&] { return hasContent(second); }, 5000));
    segment.restart();
    QTest::qWait(3000);

    QSet<WId> shownBefore;
    XTools::shownAppWindows([&](WId id, const XTools::WindowState&) {
        shownBefore.insert(id);
        return false;
    });
    ASSERT_TRUE(clickAt(trayIcon.center()));
    recorded += segment.nsecsElapsed() / 1e9;

    // Joined into the base file; the card shows it.
    ASSERT_TRUE(waitFor([&] { return folderFiles(folder) == QStringList {QFileInfo(base).fileName()}; }, 15000))
        << folderFiles(folder).join(", ").toStdString();
    const bool cardShown = waitFor(
        [&] {
            return !XTools::shownAppWindows([&](WId id, const XTools::WindowState& state) {
                return !shownBefore.contains(id) && state.rootGeometry.width() >= 150
                    && state.rootGeometry.height() >= 80;
            }).isEmpty();
        },
        5000);

    const QJsonObject probe = probeMedia(base);
    const double duration = probe["format"].toObject()["duration"].toString().toDouble();
    EXPECT_NEAR(duration, recorded, 0.2);
    bool hasAac = false;
    for (const QJsonValue& value : probe["streams"].toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream["codec_type"].toString() == "video") {
            EXPECT_EQ(stream["width"].toInt(), area.width());
            EXPECT_EQ(stream["height"].toInt(), area.height());
        }
        if (stream["codec_type"].toString() == "audio")
            hasAac = stream["codec_name"].toString() == "aac";
    }
    EXPECT_TRUE(hasAac);
    // The tone at its level all through, the join included.
    const double level = rms(samplesBetween(tone.file(), 0.5, 1.5));
    for (double at = 0.2; at + 0.1 < duration - 0.2; at += 0.1)
        EXPECT_GT(rms(samplesBetween(base, at, at + 0.1)), level * 0.5) << "a gap at " << at << " s";
    EXPECT_TRUE(cardShown) << "no card for the recording";

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(unexpectedWarnings(app.readAllStandardError()), QStringList());
    QDir(folder).removeRecursively();
}
