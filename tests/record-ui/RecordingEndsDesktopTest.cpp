// Recordings that end or lose their sound by themselves, through the route as the application
// runs it, with the real recorder on the headless desktop: a recordings folder on a small disk
// that fills up (during the second part of a paused recording, or during a recording of one
// part), a sound server that dies while both sound sources record; and the card of a paused
// recording, whose file is a little longer than the time it ran.
#include "app/shell/AppDelegate.h"

#include "app/base/RecordResultWindow.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "record-ui/MeterBars.h"
#include "record-ui/RecordControls.h"
#include "record-ui/RecordSteps.h"
#include "record-ui/RecordingRoute.h"
#include "record-ui/RecordingState.h"
#include "record-ui/StopButton.h"
#include "recording/Recorder.h"
#include "shots/QuickAccess.h"
#include "support/AlertAnswers.h"
#include "support/DesktopRect.h"
#include "support/MediaFixtures.h"
#include "support/SmallDisk.h"
#include "support/SoundServerOutage.h"
#include "support/SystemTone.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Card {
    QString file;
    double seconds = 0;
};

class WatchedCards : public QuickAccess {
public:
    explicit WatchedCards(QList<Card>& shown)
        : shown(shown)
    {
    }
    void show(const QString& video, double duration) override { shown.append({video, duration}); }

private:
    QList<Card>& shown;
};

// The recordings go to `folder`, with the microphone and the computer's sound as given.
void recordInto(const QString& folder, bool sound = false)
{
    PrefStore& prefs = PrefStore::shared();
    prefs.set(QString::fromLatin1(PrefKey::mic), sound);
    prefs.set(QString::fromLatin1(PrefKey::sound), sound);
    prefs.set(QString::fromLatin1(PrefKey::recFolder), folder);
}

double streamSeconds(const QString& path, const char* type)
{
    for (const QJsonValue& stream : probeMedia(path)["streams"].toArray()) {
        if (stream.toObject()["codec_type"].toString() == QLatin1String(type))
            return stream.toObject()["duration"].toString().toDouble();
    }
    return 0;
}

// The route of the application with the real recorder; notices and cards written down.
class RealRoute {
public:
    RealRoute()
    {
        RecSettings::registerDefaults();
        PrefStore& prefs = PrefStore::shared();
        prefs.set(QString::fromLatin1(PrefKey::recCountdown), 0);
        prefs.set(QString::fromLatin1(PrefKey::recControls), true);
        prefs.set(QString::fromLatin1(PrefKey::recDim), false);
        prefs.set(QString::fromLatin1(PrefKey::recAutoZoom), false);
        prefs.set(QString::fromLatin1(PrefKey::recKeys), 0);
        prefs.set(QString::fromLatin1(PrefKey::afterRecOverlay), true);
        prefs.set(QString::fromLatin1(PrefKey::afterRecCopy), false);
        prefs.set(QString::fromLatin1(PrefKey::afterRecEditor), false);
        prefs.set(QString::fromLatin1(PrefKey::afterRecAgain), false);
        AppParts parts;
        parts.quick = std::make_unique<WatchedCards>(cards);
        delegate = std::make_unique<AppDelegate>(std::move(parts));
        delegate->recordingRoute().wire();
        delegate->recordSteps().toast = [this](const QString& text) { notices << text; };
    }
    ~RealRoute()
    {
        delegate.reset();
        // The next test of this process finds the preferences as registered.
        for (const char* key : {PrefKey::recCountdown, PrefKey::recControls, PrefKey::recDim, PrefKey::recAutoZoom,
                 PrefKey::recKeys, PrefKey::afterRecOverlay, PrefKey::afterRecCopy, PrefKey::afterRecEditor,
                 PrefKey::afterRecAgain, PrefKey::mic, PrefKey::sound, PrefKey::recFolder})
            PrefStore::shared().remove(QString::fromLatin1(key));
    }

    bool recording() const { return delegate->recordingRoute().recorder().hasStream(); }
    bool settled() const { return !delegate->recordingState().busy && !delegate->recordingState().starting; }
    bool barShown() const { return delegate->recordControls().panel() != nullptr; }
    bool start(QRect area)
    {
        delegate->recordStart(RecordTarget::area(desktopOf(area)), false);
        return QTest::qWaitFor([this] { return recording() && settled(); }, 15000);
    }
    bool togglePause()
    {
        delegate->togglePause();
        return QTest::qWaitFor([this] { return settled(); }, 15000);
    }
    // Whether the zoom pass ran, or began to: it tells the user so.
    bool zoomPassTold() const
    {
        return notices.contains(QStringLiteral("Добавляю автозум…"))
            || notices.contains(QStringLiteral("Автозум не получился, запись сохранена без него"));
    }

    QList<Card> cards;
    QStringList notices;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

// The disk fills during the second part of a paused recording. The bar goes as soon as that
// is known, not after the dead part's file has been closed; the two parts do not fit joined
// on the full disk, so both stay, the alert says so, and the last part's card shows that
// file's own length. The zoom pass does not run: the cursor log counts the first part's time
// too, and nothing more is written on the full disk.
TEST(RecordingEndsDesktop, AFullDiskInTheSecondPartTellsAtOnceAndKeepsEveryPart)
{
    SmallDisk disk(QStringLiteral("4m"));
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    recordInto(disk.path());
    AlertAnswers alerts;
    RealRoute route;
    PrefStore::shared().set(QString::fromLatin1(PrefKey::recAutoZoom), true);

    ASSERT_TRUE(route.start(QRect(0, 0, 320, 240)));
    QTest::qWait(2000);
    ASSERT_TRUE(route.togglePause());
    ASSERT_TRUE(route.togglePause());
    ASSERT_TRUE(route.recording());
    QTest::qWait(1500);
    ASSERT_TRUE(route.barShown());

    ASSERT_TRUE(disk.leave(0));
    // A fragment of the file is written every half second: the next one finds no room.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !route.barShown(); }, 20000)) << "the bar stayed";
    // The bar went while the recording was still being closed and joined, not after.
    EXPECT_EQ(route.delegate->recordingRoute().state(), RouteState::finishing)
        << "the bar went only after the dead part was closed";
    EXPECT_EQ(route.notices.value(0), QStringLiteral("Собираю запись…"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.shown.isEmpty() && route.settled(); }, 90000));
    ASSERT_EQ(alerts.shown.size(), 1);
    const QString alert = alerts.shown.first();
    EXPECT_TRUE(
        alert.startsWith(QStringLiteral("Запись прервалась | Причина: файл записи не пишется: на диске нет места")))
        << alert.toStdString();
    EXPECT_TRUE(alert.endsWith(QStringLiteral(" Все части лежат в папке записей. | OK"))) << alert.toStdString();

    const QStringList parts = QDir(disk.path()).entryList({QStringLiteral("*.mp4")}, QDir::Files);
    ASSERT_EQ(parts.size(), 2) << parts.join(", ").toStdString();
    const QStringList second = parts.filter(QStringLiteral(" (часть 2).mp4"));
    ASSERT_EQ(second.size(), 1) << parts.join(", ").toStdString();
    for (const QString& part : parts)
        EXPECT_GT(streamSeconds(disk.path() + QLatin1Char('/') + part, "video"), 1.0) << part.toStdString();
    ASSERT_EQ(route.cards.size(), 1);
    EXPECT_EQ(QFileInfo(route.cards.first().file).fileName(), second.first());
    EXPECT_NEAR(route.cards.first().seconds, streamSeconds(route.cards.first().file, "video"), 0.1)
        << "the card shows the whole recording's time, not its file's";
    EXPECT_FALSE(route.zoomPassTold()) << route.notices.join(" | ").toStdString();
}

// The disk fills while a recording of one part runs: its one file is handed on whole, but the
// zoom pass, which would write the file anew, does not run on the full disk.
TEST(RecordingEndsDesktop, AFullDiskLeavesTheRecordingUnzoomed)
{
    SmallDisk disk(QStringLiteral("4m"));
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    recordInto(disk.path());
    AlertAnswers alerts;
    RealRoute route;
    PrefStore::shared().set(QString::fromLatin1(PrefKey::recAutoZoom), true);

    ASSERT_TRUE(route.start(QRect(0, 0, 320, 240)));
    QTest::qWait(1500);
    ASSERT_TRUE(disk.leave(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.shown.isEmpty() && route.settled(); }, 90000));
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_TRUE(alerts.shown.first().contains(QStringLiteral("на диске нет места")))
        << alerts.shown.first().toStdString();
    ASSERT_EQ(route.cards.size(), 1);
    EXPECT_NEAR(route.cards.first().seconds, streamSeconds(route.cards.first().file, "video"), 0.1);
    EXPECT_FALSE(route.zoomPassTold()) << route.notices.join(" | ").toStdString();
}

// Each pause adds a little to the file beyond the time the recording ran; the card tells the
// file's own length, to the second as the card rounds it and closer than a pause's worth.
TEST(RecordingEndsDesktop, APausedRecordingsCardShowsItsFilesLength)
{
    QTemporaryDir folder;
    recordInto(folder.path());
    RealRoute route;

    ASSERT_TRUE(route.start(QRect(0, 0, 320, 240)));
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(600);
        ASSERT_TRUE(route.togglePause());
        QTest::qWait(200);
        ASSERT_TRUE(route.togglePause());
        ASSERT_TRUE(route.recording());
    }
    QTest::qWait(600);
    route.delegate->stopRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !route.cards.isEmpty() && route.settled(); }, 30000));
    ASSERT_EQ(route.cards.size(), 1);
    const Card card = route.cards.first();
    const double file = streamSeconds(card.file, "video");
    ASSERT_GT(file, 2.0);
    EXPECT_NEAR(card.seconds, file, 0.02) << "the card shows the time the recording ran, not its file's";
    EXPECT_EQ(RecordResultWindow::clock(card.seconds), RecordResultWindow::clock(file));
}

// Both sources come from one sound server; when it dies, one notice names them both, the
// level meter falls to silence, and the pictures go on with silence beside them.
TEST(RecordingEndsDesktop, ASoundServerThatDiesIsToldInOneNoticeAndThePicturesGoOn)
{
    SoundServerOutage outage;
    ASSERT_TRUE(outage.isKnown()) << "the test desktop's PulseAudio is not found";
    QTemporaryDir folder;
    recordInto(folder.path(), true);
    AlertAnswers alerts;
    std::unique_ptr<SystemTone> tone = std::make_unique<SystemTone>(0.5, 440, 60);
    ASSERT_TRUE(tone->isPlaying());
    RealRoute route;

    ASSERT_TRUE(route.start(QRect(0, 0, 320, 240)));
    QElapsedTimer recorded;
    recorded.start();
    StopButton* stop = route.delegate->recordControls().stopButton();
    ASSERT_TRUE(stop && stop->meter());
    MeterBars* meter = stop->meter();
    const auto loudest = [meter] { return *std::max_element(meter->heights().begin(), meter->heights().end()); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return loudest() > 0.3; }, 5000)) << "the tone never showed on the meter";
    QTest::qWait(1000);

    outage.kill();
    tone.reset();
    QTest::qWait(1500);
    EXPECT_EQ(route.notices.size(), 1) << route.notices.join(" / ").toStdString();
    const QString notice = route.notices.value(0);
    EXPECT_TRUE(notice.startsWith(QStringLiteral("Микрофон и звук компьютера перестали записываться: "))
        && notice.contains(QStringLiteral("звуковой сервер")))
        << notice.toStdString();
    // Every source is gone: the meter shows silence from now on.
    double highest = 0;
    for (int i = 0; i < 40; ++i) {
        QTest::qWait(50);
        highest = std::max(highest, loudest());
    }
    EXPECT_LT(highest, 0.06) << "the meter moves with no sound source left";
    ASSERT_TRUE(route.recording()) << "the pictures go on";
    QTest::qWait(1000);

    const double elapsed = recorded.elapsed() / 1000.0;
    route.delegate->stopRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !route.cards.isEmpty() && route.settled(); }, 30000));
    EXPECT_TRUE(alerts.shown.isEmpty()) << alerts.shown.join(" / ").toStdString();
    const QString file = route.cards.first().file;
    EXPECT_NEAR(streamSeconds(file, "video"), elapsed, 0.6) << "pictures are missing";
    EXPECT_NEAR(streamSeconds(file, "audio"), streamSeconds(file, "video"), 0.1) << "the sound is off the pictures";
    EXPECT_FALSE(frameAt(file, streamSeconds(file, "video") - 0.5, 320, 240).pixels.isEmpty())
        << "the last half second's pictures decode";
}
