// The screenshot route on the real desktop: the guard against a second selection, uploads
// ending with the link on the clipboard, and the whole road as a user takes it: the running
// application, ⌃⇧4, a drag over a window, and the shot in the folder and on the clipboard.
#include "app/shell/AppDelegate.h"
#include "capture/ScreenLayout.h"
#include "capture/Shot.h"
#include "shots/ShotSteps.h"

#include "app/controls/Alert.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "capture/AreaSelector.h"
#include "capture/FreezeFrame.h"
#include "cloud/Cloud.h"
#include "cloud/Keychain.h"
#include "platform/SecretStore.h"
#include "support/AppStderr.h"
#include "support/ChildProcess.h"
#include "support/QtPrinters.h"
#include "support/ServiceStandIn.h"
#include "support/XTools.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <signal.h>

namespace {

const QColor kPaint(40, 170, 90);

// The screenshot route's timing notes, each with whether it was written on the main thread.
QList<std::pair<QString, bool>> gTimingNotes;

void noteTiming(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "quobix.shot.timing") {
        const bool onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [message, onMain] {
                gTimingNotes.append({message, onMain});
            },
            Qt::QueuedConnection);
    }
}

// Whether the first note that starts with `step` was written on the main thread; none when
// there is no such note yet.
std::optional<bool> notedOn(const char* step)
{
    for (const auto& [message, onMain] : gTimingNotes) {
        if (message.startsWith(QLatin1String(step)))
            return onMain;
    }
    return std::nullopt;
}

// A window of one colour at a fixed place, outside the window manager's control.
class PaintedWindow : public QWidget {
public:
    explicit PaintedWindow(const QRect& place)
        : QWidget(nullptr, Qt::FramelessWindowHint)
    {
        setGeometry(place);
        show();
        raise();
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kPaint); }
};

bool painted(QPoint global)
{
    return XTools::screenPixel(global) == kPaint;
}

// A keyring in memory that answers on the next turn of the event loop.
class MemoryKeyring final : public SecretStore {
public:
    void read(const QString&, const QString&, Callback done) override
    {
        answer(stored ? Answer {Outcome::Done, *stored} : Answer {Outcome::NotFound, {}}, done);
    }
    void write(const QString&, const QString&, const QString& secret, Callback done) override
    {
        stored = secret;
        answer({Outcome::Done, {}}, done);
    }
    void remove(const QString&, const QString&, Callback done) override
    {
        stored.reset();
        answer({Outcome::Done, {}}, done);
    }
    std::optional<QString> stored;

private:
    static void answer(Answer reply, Callback done)
    {
        QTimer::singleShot(0, qApp, [reply, done] { done(reply); });
    }
};

class ShotRouteDesktop : public testing::Test {
protected:
    void SetUp() override { RecSettings::registerDefaults(); }
    PrefStore& prefs = PrefStore::shared();
};

// A second area command while a selection shows, or while frozen screens are being prepared,
// only brings the selector forward: no second selection, no freeze.
TEST_F(ShotRouteDesktop, SecondAreaCommandOnlyRaisesTheSelection)
{
    prefs.set(PrefKey::shotFreeze, false);
    AppDelegate delegate;
    delegate.selectArea(std::nullopt);
    ASSERT_TRUE(XTools::waitUntil([&] { return !delegate.areaSelector().windows().isEmpty(); }));
    const auto shown = delegate.areaSelector().windows();

    prefs.set(PrefKey::shotFreeze, true);
    delegate.selectArea(std::nullopt);
    QTest::qWait(500);
    EXPECT_FALSE(delegate.isPreparingFreeze());
    EXPECT_FALSE(delegate.freezeFrame().isFrozen()) << "no freeze behind a showing selection";
    EXPECT_EQ(delegate.areaSelector().windows(), shown) << "the same selection";

    ASSERT_TRUE(XTools::xdotool({"key", "Escape"}));
    ASSERT_TRUE(XTools::waitUntil([&] { return !delegate.areaSelector().isBusy(); }));
    EXPECT_FALSE(delegate.lastArea()) << "a cancelled selection stores no area";

    // Frozen screens being prepared: the command leaves everything as it is.
    delegate.setPreparingFreeze(true);
    delegate.selectArea(std::nullopt);
    QTest::qWait(500);
    EXPECT_FALSE(delegate.areaSelector().isBusy());
    EXPECT_FALSE(delegate.freezeFrame().isFrozen());
    delegate.setPreparingFreeze(false);
}

// A frozen selection: cancelling removes the frozen screens; a selection crops them.
TEST_F(ShotRouteDesktop, FrozenSelectionCropsThePictureTakenBefore)
{
    const QRect place(200, 150, 300, 200);
    PaintedWindow window(place);
    ASSERT_TRUE(XTools::waitUntil([&] { return painted(place.center()); }));
    prefs.set(PrefKey::shotFreeze, true);
    prefs.remove(PrefKey::shotLastArea);
    AppDelegate delegate;
    std::optional<Shot> copied;
    delegate.shotSteps().store = [](const Shot&) {};
    delegate.shotSteps().copy = [&](const Shot& shot) {
        copied = shot;
        return QtFuture::makeReadyFuture(true);
    };

    delegate.selectArea(std::nullopt);
    ASSERT_TRUE(XTools::waitUntil([&] { return !delegate.areaSelector().windows().isEmpty(); }));
    EXPECT_TRUE(delegate.freezeFrame().isFrozen());
    ASSERT_TRUE(XTools::xdotool({"key", "Escape"}));
    ASSERT_TRUE(
        XTools::waitUntil([&] { return !delegate.areaSelector().isBusy() && !delegate.freezeFrame().isFrozen(); }));

    // Where the shot is finished and encoded: the route's timing notes say on which thread.
    QLoggingCategory::setFilterRules(QStringLiteral("quobix.shot.timing.debug=true"));
    gTimingNotes.clear();
    const QtMessageHandler earlier = qInstallMessageHandler(noteTiming);
    const auto restore = qScopeGuard([earlier] {
        qInstallMessageHandler(earlier);
        QLoggingCategory::setFilterRules(QStringLiteral("quobix.shot.timing.debug=false"));
    });

    AfterShot copyOnly;
    copyOnly.copy = true;
    delegate.selectArea(copyOnly);
    ASSERT_TRUE(XTools::waitUntil([&] { return !delegate.areaSelector().windows().isEmpty(); }));
    window.hide(); // the frozen picture still shows it
    QTest::qWait(200);
    ASSERT_TRUE(XTools::drag(place.topLeft() + QPoint(20, 20), place.topLeft() + QPoint(120, 100)));
    ASSERT_TRUE(XTools::waitUntil([&] { return copied.has_value(); }));
    ASSERT_TRUE(XTools::waitUntil([] { return notedOn("encode").has_value(); }));
    ASSERT_TRUE(notedOn("finish").has_value());
    EXPECT_FALSE(*notedOn("finish")) << "the frozen shot was finished on the main thread";
    EXPECT_FALSE(*notedOn("encode")) << "the frozen shot was encoded on the main thread";
    EXPECT_FALSE(delegate.freezeFrame().isFrozen());
    EXPECT_NEAR(copied->image.width(), 100, 1);
    EXPECT_NEAR(copied->image.height(), 80, 1);
    EXPECT_EQ(copied->image.pixelColor(copied->image.width() / 2, copied->image.height() / 2), kPaint);
    ASSERT_TRUE(delegate.lastArea());
    EXPECT_NEAR(delegate.lastArea()->width(), 100, 1);
}

// Uploads: the link replaces the clipboard, the continuation runs once; a failure is told in
// an alert; signed out, the sign-in comes first and a refused sign-in uploads nothing.
TEST_F(ShotRouteDesktop, UploadPutsTheLinkOnTheClipboard)
{
    ServiceStandIn service;
    MemoryKeyring keyring;
    Cloud cloud;
    Keychain::useStore(&keyring);
    Cloud::setShared(&cloud);
    prefs.set(PrefKey::server, service.base());
    prefs.set(PrefKey::email, "foo@bar.ru");
    keyring.stored = QStringLiteral("tok");

    AppDelegate delegate;
    QStringList toasts;
    delegate.shotSteps().toast = [&](const QString& text) { toasts << text; };
    QStringList alerts;
    Alert::setWatcher([&](Alert& alert) {
        alerts << alert.message() + " / " + alert.informativeText();
        alert.choose(alert.buttonTitles().size() - 1);
    });
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(kPaint);
    const Shot shot {image, 1};

    service.script(
        "POST", "/api/shots", {ServiceStandIn::Answer::json(200, R"({"url":"https://quobix.example/s/Ab1"})")});
    int continued = 0;
    delegate.upload(shot, [&] { ++continued; });
    ASSERT_TRUE(XTools::waitUntil([&] { return continued > 0; }));
    QTest::qWait(200);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(toasts, (QStringList {"Загружаю…", "Ссылка скопирована"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://quobix.example/s/Ab1"));
    ASSERT_EQ(service.requests("POST", "/api/shots").size(), 1);
    EXPECT_EQ(QImage::fromData(service.requests("POST", "/api/shots")[0].body).pixelColor(1, 1), kPaint);
    EXPECT_TRUE(alerts.isEmpty());

    toasts.clear();
    service.script("POST", "/api/shots", {ServiceStandIn::Answer::json(500, R"({"error":"oops"})")});
    delegate.upload(shot, [&] { ++continued; });
    ASSERT_TRUE(XTools::waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts, (QStringList {"Снимок не загрузился / Сервер ответил ошибкой (500)"}));
    EXPECT_EQ(continued, 1) << "no continuation after a failure";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://quobix.example/s/Ab1"));

    alerts.clear();
    prefs.remove(PrefKey::email);
    delegate.upload(shot, [&] { ++continued; });
    ASSERT_TRUE(XTools::waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_TRUE(alerts[0].startsWith("Вход в Quobix")) << alerts[0].toStdString();
    QTest::qWait(300);
    EXPECT_EQ(service.requests("POST", "/api/shots").size(), 2) << "nothing uploaded without an account";
    EXPECT_EQ(continued, 1);

    Alert::setWatcher({});
    Cloud::setShared(nullptr);
    Keychain::useStore(nullptr);
    prefs.remove(PrefKey::server);
}

bool appRegistered()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("ru.quobix.mac"));
}

// A selection overlay of the application over the whole screen.
bool selectionShows()
{
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    for (WId id : XTools::windowsOfClass(QStringLiteral("quobix"))) {
        const XTools::WindowState state = XTools::windowState(id);
        if (state.viewable && state.rootGeometry.size() == screen)
            return true;
    }
    return false;
}

QStringList shotsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

// `count` shots in the folder, each written out completely (a file is created before its
// bytes are in).
bool shotsReady(const QString& folder, qsizetype count)
{
    const QStringList files = shotsIn(folder);
    if (files.size() != count)
        return false;
    for (const QString& file : files) {
        if (QImage(folder + "/" + file).isNull())
            return false;
    }
    return true;
}

QImage clipboardPng()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-o"});
    if (!xclip.waitForFinished(5000))
        return {};
    return QImage::fromData(xclip.readAllStandardOutput(), "PNG");
}

// No frozen picture or dimming of ours is left on the screen.
bool overlaysGone()
{
    for (const WId id : XTools::windowsOfClass(QStringLiteral("quobix"))) {
        const XTools::WindowState state = XTools::windowState(id);
        const bool coversTheScreen = state.rootGeometry.width() >= 400 && state.rootGeometry.height() >= 300;
        if (state.viewable && state.overrideRedirect && coversTheScreen)
            return false;
    }
    return true;
}

void expectPainted(const QImage& image, QSize size, const char* what)
{
    ASSERT_FALSE(image.isNull()) << what;
    EXPECT_EQ(image.size(), size) << what;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(image.pixelColor(x, y).rgb(), kPaint.rgb()) << what << " at " << x << "," << y;
    }
}

// As a user: the application runs, ⌃⇧4, a drag over a painted window; the shot lands in the
// folder under its dated name and on the clipboard, in live and frozen mode; the last-area
// link takes the same rectangle again, and the screen link the whole screen; at scale 1 and 2.
TEST_F(ShotRouteDesktop, HotKeyDragGivesFileAndClipboard)
{
    if (!childRole().isEmpty())
        return;
    ASSERT_FALSE(appRegistered()) << "another copy runs on this test bus";
    const QRect place(300, 200, 320, 240);
    PaintedWindow window(place);
    ASSERT_TRUE(XTools::waitUntil([&] { return painted(place.center()); }));

    const struct {
        const char* name;
        bool frozen;
        int scale;
    } modes[]
        = {{"live", false, 1}, {"frozen", true, 1}, {"live at scale 2", false, 2}, {"frozen at scale 2", true, 2}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        const bool frozen = mode.frozen;
        QTemporaryDir folder;
        prefs.set(PrefKey::recFolder, folder.path());
        prefs.set(PrefKey::afterShotCopy, true);
        prefs.set(PrefKey::afterShotSave, true);
        for (const char* key :
            {PrefKey::afterShotOverlay, PrefKey::afterShotUpload, PrefKey::afterShotAnnotate, PrefKey::afterShotPin})
            prefs.set(key, false);
        prefs.set(PrefKey::shotFreeze, frozen);
        prefs.set(PrefKey::shotScale1x, false);
        prefs.set(PrefKey::soundOn, true); // the chime really plays, into the null sink
        prefs.set(PrefKey::urlEnabled, true);
        prefs.remove(PrefKey::shotLastArea);

        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(mode.scale));
        app.setProcessEnvironment(environment);
        const auto quit = qScopeGuard([&] {
            if (app.state() == QProcess::NotRunning)
                return;
            ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
            app.waitForFinished(15000);
        });
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.start(QStringLiteral(QUOBIX_BINARY), {});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(XTools::waitUntil(appRegistered, 15000));
        // The welcome window greets every launch and, at scale 2, covers the painted window:
        // bring the painted one back above it.
        XTools::waitUntil([&] { return !painted(place.center()); }, 2000);
        window.raise();
        ASSERT_TRUE(XTools::waitUntil([&] { return painted(place.center()); }));

        // The hot key is bound shortly after the bus name; press until the selection shows.
        ASSERT_TRUE(XTools::movePointer(place.center()));
        ASSERT_TRUE(XTools::waitUntil(
            [] {
                XTools::xdotool({"key", "ctrl+shift+4"});
                return XTools::waitUntil(selectionShows, 1000);
            },
            15000));
        QTest::qWait(200);
        const QPoint from = place.topLeft() + QPoint(30, 40);
        const QPoint to = from + QPoint(150, 100); // screen pixels: 75 × 50 points at scale 2
        ASSERT_TRUE(XTools::drag(from, to));

        ASSERT_TRUE(XTools::waitUntil([&] { return shotsReady(folder.path(), 1); }, 10000));
        const QString name = shotsIn(folder.path()).first();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Снимок \\d{4}-\\d\\d-\\d\\d в \\d\\d\\.\\d\\d\\.\\d\\d\\.png$"))
                        .match(name)
                        .hasMatch())
            << name.toStdString();
        const QImage saved(folder.path() + "/" + name);
        expectPainted(saved, QSize(150, 100), "file");
        expectPainted(clipboardPng(), QSize(150, 100), "clipboard");

        // The stored area, taken again by a link from a second process, once the selection's
        // overlays have gone (a shot shows what is on the screen).
        ASSERT_TRUE(XTools::waitUntil(overlaysGone, 5000));
        QSettings stored(prefs.fileName(), QSettings::IniFormat);
        EXPECT_TRUE(stored.contains(PrefKey::shotLastArea));
        const ChildResult link = runProgram(QStringLiteral(QUOBIX_BINARY), {"quobix://last-area"}, environment, 15000);
        EXPECT_TRUE(link.finished) << link.err.constData();
        EXPECT_EQ(unexpectedWarnings(link.err), QStringList());
        ASSERT_TRUE(XTools::waitUntil([&] { return shotsReady(folder.path(), 2); }, 10000));
        for (const QString& file : shotsIn(folder.path())) {
            if (file != name)
                expectPainted(QImage(folder.path() + "/" + file), QSize(150, 100), "last area");
        }

        // The whole screen under the pointer, by a link as well.
        ASSERT_TRUE(XTools::waitUntil(overlaysGone, 5000));
        const QStringList before = shotsIn(folder.path());
        const ChildResult screenLink
            = runProgram(QStringLiteral(QUOBIX_BINARY), {"quobix://screen"}, environment, 15000);
        EXPECT_TRUE(screenLink.finished) << screenLink.err.constData();
        EXPECT_EQ(unexpectedWarnings(screenLink.err), QStringList());
        ASSERT_TRUE(XTools::waitUntil([&] { return shotsReady(folder.path(), 3); }, 10000));
        for (const QString& file : shotsIn(folder.path())) {
            if (before.contains(file))
                continue;
            const QImage screen(folder.path() + "/" + file);
            const QRect root = QGuiApplication::primaryScreen()->geometry();
            EXPECT_EQ(screen.size(), root.size());
            EXPECT_EQ(screen.pixelColor(place.center()).rgb(), kPaint.rgb());
        }

        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(15000));
        EXPECT_EQ(unexpectedWarnings(app.readAllStandardError()), QStringList());
        ASSERT_TRUE(XTools::waitUntil([] { return !appRegistered(); }, 5000));
    }
}

} // namespace
