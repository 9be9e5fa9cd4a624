// The computer's sound read from when the recording panel shows, with the real route and
// recorder on the headless desktop's sound server: while a program plays, the panel opened with
// the computer's sound switched on keeps a capture stream of this process on the speakers'
// monitor, and none on the microphone; the stream goes with the panel when nothing is recorded,
// goes and comes back with the panel's switch, and the recording started from the panel goes on
// with that same stream.
#include "app/shell/AppDelegate.h"

#include "app/controls/Toast.h"
#include "app/hotkeys/HotAction.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "record-ui/HudToggle.h"
#include "record-ui/RecordHUD.h"
#include "record-ui/RecordingRoute.h"
#include "record-ui/RouteCommand.h"
#include "recording/Recorder.h"
#include "support/ChildProcess.h"
#include "support/PlainRecordingPrefs.h"
#include "support/SystemTone.h"
#include "support/XTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

ChildResult pactl(const QStringList& arguments)
{
    return runProgram(QStringLiteral("pactl"), arguments, QProcessEnvironment::systemEnvironment(), 10000);
}

QJsonArray pactlList(const QString& what)
{
    const ChildResult listed = pactl({QStringLiteral("--format=json"), QStringLiteral("list"), what});
    if (!listed.finished || listed.exitCode != 0) {
        ADD_FAILURE() << "pactl list " << what.toStdString() << ": " << listed.err.toStdString();
        return {};
    }
    return QJsonDocument::fromJson(listed.out).array();
}

QString pactlName(const char* what)
{
    const ChildResult asked = pactl({QString::fromLatin1(what)});
    EXPECT_TRUE(asked.finished && asked.exitCode == 0) << what << ": " << asked.err.toStdString();
    return QString::fromUtf8(asked.out).trimmed();
}

// One capture stream of this process on the sound server.
struct Reader {
    int index = -1;
    QString source;
};

QList<Reader> ourReaders()
{
    QHash<int, QString> sources;
    for (const QJsonValue& source : pactlList(QStringLiteral("sources")))
        sources.insert(source[QStringLiteral("index")].toInt(), source[QStringLiteral("name")].toString());
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QList<Reader> readers;
    for (const QJsonValue& output : pactlList(QStringLiteral("source-outputs"))) {
        if (output[QStringLiteral("properties")][QStringLiteral("application.process.id")].toString() != pid)
            continue;
        readers.append({output[QStringLiteral("index")].toInt(),
            sources.value(output[QStringLiteral("source")].toInt(), QStringLiteral("?"))});
    }
    return readers;
}

std::string describe(const QList<Reader>& readers)
{
    QStringList named;
    for (const Reader& reader : readers)
        named << QStringLiteral("#%1 on %2").arg(reader.index).arg(reader.source);
    return named.isEmpty() ? std::string("none") : named.join(", ").toStdString();
}

bool pressKey(const char* key)
{
    return XTools::xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
}

bool clickOn(const QWidget* widget)
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return XTools::xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("1")});
}

// How long the sound server may take to show a stream opened or closed.
constexpr int kServerMs = 5000;
// How long a stream that should not be there is looked for.
constexpr int kAbsentMs = 1500;

class RecordingRoutePanelSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        setPlainRecordingPrefs(folder.path());
        PrefStore& prefs = PrefStore::shared();
        prefs.set(QString::fromLatin1(PrefKey::recControls), false);
        prefs.set(QString::fromLatin1(PrefKey::recPin), false);
        monitor = pactlName("get-default-sink") + QStringLiteral(".monitor");
        delegate = std::make_unique<AppDelegate>();
        delegate->recordingRoute().wire();
    }
    void TearDown() override
    {
        delegate->recordHud().close();
        delegate.reset();
        if (QWidget* toast = Toast::current())
            toast->close();
        PrefStore& prefs = PrefStore::shared();
        for (const char* key :
            {PrefKey::recFolder, PrefKey::recCountdown, PrefKey::recControls, PrefKey::recPin, PrefKey::sound})
            prefs.remove(QString::fromLatin1(key));
    }

    ::RecordingRoute& route() const { return delegate->recordingRoute(); }
    RecordHUD& hud() const { return delegate->recordHud(); }
    bool recording() const { return route().recorder().hasStream() || route().recorder().isPaused(); }

    // The panel for the screen under the pointer, by the screen hot key's road.
    void openScreenPanel()
    {
        ASSERT_TRUE(XTools::movePointer(QPoint(900, 600)));
        delegate->run(HotAction::recScreen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hud().panel() != nullptr; }, 5000)) << "no panel";
        QTest::qWait(800); // the panel takes the keyboard
    }

    HudToggle* soundSwitch() const
    {
        for (HudToggle* toggle : hud().toggles()) {
            if (toggle->key() == QLatin1String(PrefKey::sound))
                return toggle;
        }
        return nullptr;
    }

    // Waits for exactly one stream of ours, on the speakers' monitor, and none elsewhere.
    std::optional<Reader> waitForMonitorReader(int timeoutMs = kServerMs) const
    {
        if (!QTest::qWaitFor([&] { return !ourReaders().isEmpty(); }, timeoutMs)) {
            ADD_FAILURE() << "no stream of ours on the sound server";
            return std::nullopt;
        }
        // A stream that is about to join the first is seen too.
        QTest::qWait(300);
        const QList<Reader> readers = ourReaders();
        if (readers.size() != 1 || readers.first().source != monitor) {
            ADD_FAILURE() << "wanted one stream on " << monitor.toStdString() << ", the server has "
                          << describe(readers);
            return std::nullopt;
        }
        return readers.first();
    }
    // Whether no stream of ours is there, or comes, within `timeoutMs`.
    bool staysWithoutReaders(int timeoutMs = kAbsentMs) const
    {
        return !QTest::qWaitFor([&] { return !ourReaders().isEmpty(); }, timeoutMs);
    }
    bool readersGone(int timeoutMs = kServerMs) const
    {
        return QTest::qWaitFor([&] { return ourReaders().isEmpty(); }, timeoutMs);
    }

    QTemporaryDir folder;
    QString monitor;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

// Opened with the switch on, or off and then switched on, the panel reads the speakers while it
// shows; switched off, or closed without a recording, it reads nothing.
TEST_F(RecordingRoutePanelSound, ThePanelReadsTheComputersSoundWhileItShowsWithTheSwitchOn)
{
    SystemTone tone(0.2, 440, 60);
    ASSERT_TRUE(tone.isPlaying());
    ASSERT_TRUE(staysWithoutReaders(500)) << describe(ourReaders());

    struct Case {
        const char* name;
        bool soundOnAtShow;
        const char* closeKey;
    };
    const Case cases[] = {
        {"on at the show, Escape", true, "Escape"},
        {"on at the show, closed by the window manager", true, "alt+F4"},
        {"off at the show, then switched", false, "Escape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrefStore::shared().set(QString::fromLatin1(PrefKey::sound), c.soundOnAtShow);
        openScreenPanel();
        HudToggle* toggle = soundSwitch();
        ASSERT_NE(toggle, nullptr);
        ASSERT_EQ(toggle->isOn(), c.soundOnAtShow);

        if (!c.soundOnAtShow) {
            EXPECT_TRUE(staysWithoutReaders()) << "the switch is off: " << describe(ourReaders());
            ASSERT_TRUE(clickOn(toggle));
            ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->isOn(); }, 2000)) << "the click did not switch";
        }
        const std::optional<Reader> reader = waitForMonitorReader();
        ASSERT_TRUE(reader.has_value());

        // Switched off on the panel and on again: gone, then a stream anew.
        ASSERT_TRUE(clickOn(toggle));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !toggle->isOn(); }, 2000)) << "the click did not switch";
        EXPECT_TRUE(readersGone()) << "switched off: " << describe(ourReaders());
        ASSERT_TRUE(clickOn(toggle));
        ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->isOn(); }, 2000)) << "the click did not switch";
        ASSERT_TRUE(waitForMonitorReader().has_value());

        ASSERT_TRUE(pressKey(c.closeKey));
        ASSERT_TRUE(QTest::qWaitFor([&] { return hud().panel() == nullptr; }, 3000)) << "the panel stayed";
        EXPECT_TRUE(readersGone()) << "the closed panel left " << describe(ourReaders());
        EXPECT_TRUE(staysWithoutReaders()) << describe(ourReaders());
        EXPECT_FALSE(recording());
        EXPECT_EQ(route().state(), RouteState::idle);
    }
    EXPECT_TRUE(tone.isPlaying()) << "the tone stopped: nothing was there to read";
}

// The start from the panel, at once or after a countdown: the stream the panel opened is the
// recording's, without a new one, and it ends with the recording.
TEST_F(RecordingRoutePanelSound, ARecordingStartedFromThePanelGoesOnWithItsStream)
{
    SystemTone tone(0.2, 440, 60);
    ASSERT_TRUE(tone.isPlaying());
    PrefStore& prefs = PrefStore::shared();
    prefs.set(QString::fromLatin1(PrefKey::sound), true);
    for (const int countdown : {0, 2}) {
        SCOPED_TRACE(QStringLiteral("a countdown of %1 s").arg(countdown).toStdString());
        prefs.set(QString::fromLatin1(PrefKey::recCountdown), countdown);
        openScreenPanel();
        const std::optional<Reader> shown = waitForMonitorReader();
        ASSERT_TRUE(shown.has_value());

        ASSERT_TRUE(pressKey("Return"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return recording(); }, 8000 + countdown * 1000))
            << "the recording did not start";
        QTest::qWait(1000);
        const QList<Reader> recorded = ourReaders();
        ASSERT_EQ(recorded.size(), 1) << describe(recorded);
        EXPECT_EQ(recorded.first().index, shown->index)
            << "the recording opened a stream of its own: " << describe(recorded);
        EXPECT_EQ(recorded.first().source, monitor);

        delegate->stopRecording();
        ASSERT_TRUE(QTest::qWaitFor([&] { return route().state() == RouteState::idle; }, 15000));
        EXPECT_TRUE(readersGone()) << "the ended recording left " << describe(ourReaders());
    }
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.mp4")}, QDir::Files).size(), 2);
    EXPECT_TRUE(tone.isPlaying()) << "the tone stopped: nothing was there to read";
}
