// The application delegate at launch and quit, watched through fakes of its neighbours.
#include "RecorderFakes.h"
#include "agent/AgentServer.h"
#include "agent/AgentTools.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "app/shell/AppDelegate.h"
#include "capture/CaptureError.h"
#include "capture/History.h"
#include "capture/ScreenLayout.h"
#include "capture/Shot.h"
#include "editor/VideoEditor.h"
#include "library/ClipStore.h"
#include "library/ClipboardWindow.h"
#include "library/HistoryWindow.h"
#include "platform/StatusItem.h"
#include "record-ui/RecordHUD.h"
#include "record-ui/RecordingState.h"
#include "record-ui/VoiceRecorder.h"
#include "recording/Recorder.h"
#include "settings/SettingsWindow.h"
#include "settings/WelcomeWindow.h"
#include "shots/QuickAccess.h"
#include "shots/ShotSteps.h"
#include "support/FileTools.h"
#include "support/QtPrinters.h"
#include "update/Updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

QStringList gLog;

const QString kLeftover = QStringLiteral(".3F2504E0-4F89-41D3-9A0C-0305E82C3301.mp4");

QString leftoverPath()
{
    return RecSettings::folder() + "/" + kLeftover;
}

QString oldHistoryFile()
{
    return History::folder() + "/2020-01-01 10.00.00.000@2x.png";
}

class FakeStatusItem : public StatusItem {
public:
    FakeStatusItem() { gLog << "statusItem.create"; }
    void setMenu(QMenu* menu) override
    {
        // The defaults and the leftover clean-up come before the menu.
        gLog << QStringLiteral("statusItem.setMenu registered=%1 leftover=%2")
                    .arg(PrefStore::shared().isRegistered(PrefKey::recFps))
                    .arg(QFile::exists(leftoverPath()));
        StatusItem::setMenu(menu);
    }
    void setVisible(bool visible) override
    {
        gLog << QStringLiteral("statusItem.setVisible %1").arg(visible);
        shown = visible;
    }
    bool isVisible() const override { return shown; }
    bool shown = false;
};

class FakeWelcome : public WelcomeWindow {
public:
    void setActions(Actions actions) override
    {
        gLog << "welcome.setActions";
        WelcomeWindow::setActions(std::move(actions));
    }
    void show() override { gLog << (actions ? "welcome.show" : "welcome.show without actions"); }
    QWidget* window() const override { return built ? fakeWindow : nullptr; }
    void orderOut() override { gLog << "welcome.orderOut"; }
    bool built = false;
    QWidget* fakeWindow = reinterpret_cast<QWidget*>(this);
};

class FakeSettings : public SettingsWindow {
public:
    void setActions(Actions actions) override
    {
        gLog << "settings.setActions";
        SettingsWindow::setActions(std::move(actions));
    }
    void show(std::optional<SettingsPage> page, bool onTop) override
    {
        gLog << QStringLiteral("settings.show page=%1 onTop=%2").arg(page ? int(*page) : -1).arg(onTop);
    }
};

class FakeEditor : public VideoEditor {
public:
    void add(const QString& file) override { gLog << "editor.add " + file; }
    void open(const QString& file) override { gLog << "editor.open " + file; }
};

class FakeClipStore : public ClipStore {
public:
    void start() override { gLog << "clipStore.start"; }
    void flush() override { gLog << "clipStore.flush"; }
};

class FakeUpdater : public Updater {
public:
    void start() override
    {
        gLog << QStringLiteral("updater.start callbacks=%1 oldHistory=%2")
                    .arg(bool(isBusy) && bool(onFound))
                    .arg(QFile::exists(oldHistoryFile()));
    }
    void offer(const Release& release) override { gLog << "updater.offer " + release.version; }
};

class FakeAgentServer : public AgentServer {
public:
    void refresh() override
    {
        gLog << QStringLiteral("agentServer.refresh editor=%1").arg(!AgentTools::shared().editor.isNull());
    }
    void stop() override { gLog << "agentServer.stop"; }
};

class FakeAgentTools : public AgentTools {
public:
    void setEditor(VideoEditor* videoEditor) override
    {
        gLog << "agentTools.setEditor";
        AgentTools::setEditor(videoEditor);
    }
};

struct Fakes {
    FakeStatusItem* statusItem = nullptr;
    FakeWelcome* welcome = new FakeWelcome;
    FakeSettings* settings = new FakeSettings;
    FakeRecorder* recorder = new FakeRecorder;
    FakeVoice* voice = new FakeVoice;
    FakeEditor* editor = new FakeEditor;
    FakeClipStore clipStore;
    FakeUpdater updater;
    FakeAgentServer agentServer;
    FakeAgentTools agentTools;

    Fakes()
    {
        ClipStore::setShared(&clipStore);
        Updater::setShared(&updater);
        AgentServer::setShared(&agentServer);
        AgentTools::setShared(&agentTools);
    }
    ~Fakes()
    {
        ClipStore::setShared(nullptr);
        Updater::setShared(nullptr);
        AgentServer::setShared(nullptr);
        AgentTools::setShared(nullptr);
    }

    AppParts parts()
    {
        AppParts p;
        p.makeStatusItem = [this] {
            auto item = std::make_unique<FakeStatusItem>();
            statusItem = item.get();
            return item;
        };
        p.welcome.reset(welcome);
        p.settings.reset(settings);
        p.recorder.reset(recorder);
        p.voice.reset(voice);
        p.videoEditor.reset(editor);
        return p;
    }
};

void seedFiles()
{
    ASSERT_TRUE(writeFile(leftoverPath()));
    ASSERT_TRUE(writeFile(oldHistoryFile(), "png", QDateTime::currentDateTime().addDays(-30)));
}

class AppDelegateLaunch : public testing::Test {
protected:
    void SetUp() override { gLog.clear(); }
};

} // namespace

TEST_F(AppDelegateLaunch, RunsTheStepsInOrder)
{
    // The folders are the built-in ones before anything is registered, so the files can be
    // laid out first.
    seedFiles();
    Fakes fakes;
    AppDelegate delegate(fakes.parts());
    EXPECT_TRUE(gLog.isEmpty()) << "the initialiser only creates controllers";
    delegate.applicationDidFinishLaunching();

    // The icon is up at once, before the slow steps; the preference is applied again later.
    const QStringList expected = {
        "statusItem.create",
        "statusItem.setVisible 1",
        "statusItem.setMenu registered=1 leftover=0",
        "welcome.setActions",
        "welcome.show",
        "clipStore.start",
        "settings.setActions",
        "statusItem.setVisible 1",
        "updater.start callbacks=1 oldHistory=0",
        "agentTools.setEditor",
        "agentServer.refresh editor=1",
    };
    EXPECT_EQ(gLog, expected);
    EXPECT_EQ(delegate.trayItem()->menu(), delegate.statusMenu());

    gLog.clear();
    delegate.applicationWillTerminate();
    EXPECT_EQ(gLog, (QStringList {"agentServer.stop", "clipStore.flush"}));
}

TEST_F(AppDelegateLaunch, PreferencesSteerTheLaunch)
{
    seedFiles();
    // A history made with wider modes (by an earlier version) is put right even while it is off.
    const auto mode = [](const QString& path) { return int(QFileInfo(path).permissions() & 0x0777); };
    ASSERT_TRUE(QFile::setPermissions(oldHistoryFile(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(History::folder(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther));
    PrefStore::shared().set(PrefKey::histDays, 0);
    PrefStore::shared().set(PrefKey::appMenuIcon, false);
    Fakes fakes;
    AppDelegate delegate(fakes.parts());
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(QFile::exists(oldHistoryFile())) << "no history: nothing purged";
    EXPECT_EQ(mode(History::folder()), 0x0700);
    EXPECT_EQ(mode(oldHistoryFile()), 0x0600);
    EXPECT_FALSE(fakes.statusItem->isVisible());
    EXPECT_TRUE(gLog.contains("statusItem.setVisible 0"));
    EXPECT_FALSE(gLog.contains("statusItem.setVisible 1")) << "an icon turned off never shows, not even at launch";

    // The settings window's switch applies at once.
    PrefStore::shared().set(PrefKey::appMenuIcon, true);
    fakes.settings->actions.menuIconChanged();
    EXPECT_TRUE(fakes.statusItem->isVisible());
}

TEST_F(AppDelegateLaunch, BusyStateDecidesWhetherAReleaseIsOffered)
{
    Fakes fakes;
    auto delegate = std::make_unique<AppDelegate>(fakes.parts());
    delegate->applicationDidFinishLaunching();

    // The recording route's own states count as well: a recording being started, or being
    // finished after its stream died, is not lost to a restart either.
    enum Flag { none, recBusy, stream, paused, voiceCapture, voiceBusy, starting, finishing, deadStream };
    for (Flag flag : {none, recBusy, stream, paused, voiceCapture, voiceBusy, starting, finishing, deadStream}) {
        delegate->recordingState().busy = flag == recBusy;
        delegate->recordingState().starting = flag == starting;
        delegate->recordingState().finishing = flag == finishing;
        delegate->recordingState().live = flag == deadStream;
        fakes.recorder->stream = flag == stream;
        fakes.recorder->paused = flag == paused;
        fakes.voice->capture = flag == voiceCapture;
        fakes.voice->isBusy = flag == voiceBusy;
        gLog.clear();
        EXPECT_EQ(fakes.updater.isBusy(), flag != none) << flag;
        fakes.updater.onFound(Updater::Release {QStringLiteral("2.0")});
        EXPECT_EQ(gLog.contains("updater.offer 2.0"), flag == none) << flag;
    }
    delegate->recordingState().live = false;

    const auto isBusy = fakes.updater.isBusy;
    const auto onFound = fakes.updater.onFound;
    delegate.reset();
    gLog.clear();
    EXPECT_FALSE(isBusy()) << "a delegate that is gone is not busy";
    onFound(Updater::Release {QStringLiteral("2.0")});
    EXPECT_TRUE(gLog.isEmpty());
}

TEST_F(AppDelegateLaunch, PanelsReachTheRightEditorAndSettingsPage)
{
    Fakes fakes;
    AppDelegate delegate(fakes.parts());
    delegate.applicationDidFinishLaunching();
    fakes.welcome->built = true;
    gLog.clear();

    delegate.quickAccess().onEditVideo("/v/a.mp4");
    delegate.historyWindow().onEditVideo("/v/b.mp4");
    delegate.recordHud().onSettings();
    delegate.clipboardWindow().onSettings();
    fakes.welcome->actions->settings();
    delegate.showSettings();

    const QString recording = QString::number(int(SettingsPage::recording));
    const QString clipboard = QString::number(int(SettingsPage::clipboard));
    EXPECT_EQ(gLog,
        (QStringList {
            "editor.add /v/a.mp4",
            "editor.open /v/b.mp4",
            "settings.show page=" + recording + " onTop=1",
            "welcome.orderOut",
            "settings.show page=" + clipboard + " onTop=0",
            "welcome.orderOut",
            "settings.show page=" + recording + " onTop=0",
            "welcome.orderOut",
            "settings.show page=-1 onTop=0",
        }));
    EXPECT_EQ(fakes.welcome->actions->accountTitle(), QStringLiteral("Войти в Quobix…"));
}

TEST_F(AppDelegateLaunch, ReopenShowsTheWelcomeWindow)
{
    Fakes fakes;
    AppDelegate delegate(fakes.parts());
    delegate.applicationShouldHandleReopen();
    EXPECT_EQ(gLog, QStringList {"welcome.show without actions"}) << "before launch the window has no actions";
    delegate.applicationDidFinishLaunching();
    gLog.clear();
    delegate.applicationShouldHandleReopen();
    EXPECT_EQ(gLog, QStringList {"welcome.show"});
}

TEST_F(AppDelegateLaunch, StaleDiscoveryFileGoesWhenTheAgentIsOff)
{
    // The real agent server this time.
    QDir().mkpath(QFileInfo(AgentServer::discoveryFile()).path());
    QFile stale(AgentServer::discoveryFile());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    AppParts parts;
    parts.makeStatusItem = [] { return std::make_unique<FakeStatusItem>(); };
    AppDelegate delegate(std::move(parts));
    delegate.applicationDidFinishLaunching();
    EXPECT_FALSE(QFile::exists(AgentServer::discoveryFile()));
}
