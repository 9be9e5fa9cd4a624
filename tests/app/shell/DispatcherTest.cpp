// The dispatcher: every action reaches its route, and the recording commands look at what is
// recording. The routes and panels are watched, not started.
#include "app/shell/AppDelegate.h"

#include "RecorderFakes.h"
#include "app/controls/Toast.h"
#include "capture/History.h"
#include "library/ClipboardWindow.h"
#include "library/HistoryWindow.h"
#include "record-ui/VoiceRecorder.h"
#include "recording/Recorder.h"
#include "shots/PreviewWindow.h"
#include "support/FileTools.h"
#include "support/QtPrinters.h"
#include "support/ToastText.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

QStringList gLog;

void log(const QString& line)
{
    gLog << line;
}

template <class Panel>
class WatchedPanel : public Panel {
public:
    explicit WatchedPanel(QString name)
        : name(std::move(name))
    {
    }
    void show() override
    {
        log(name + ".show");
        open = true;
    }
    void close() override
    {
        log(name + ".close");
        open = false;
    }
    bool isOpen() const override { return open; }
    QString name;
    bool open = false;
};

class WatchedPreview : public PreviewWindow {
public:
    void show(const Shot& shot) override
    {
        log(QStringLiteral("preview.show %1x%2@%3").arg(shot.image.width()).arg(shot.image.height()).arg(shot.scale));
    }
};

QString afterText(const std::optional<AfterShot>& after)
{
    if (!after)
        return QStringLiteral("stored");
    QStringList on;
    const std::pair<bool, const char*> fields[] = {{after->overlay, "overlay"}, {after->copy, "copy"},
        {after->save, "save"}, {after->upload, "upload"}, {after->annotate, "annotate"}, {after->pin, "pin"}};
    for (const auto& [set, name] : fields) {
        if (set)
            on << QString::fromLatin1(name);
    }
    return on.join(QLatin1Char('+'));
}

AppRoutes watchedRoutes()
{
    AppRoutes routes;
    const auto watch = [](const char* name) { return [name] { log(QString::fromLatin1(name)); }; };
    routes.showAllInOne = watch("showAllInOne");
    routes.toggleDesktopIcons = watch("toggleDesktopIcons");
    routes.selectArea = [](std::optional<AfterShot> after) { log("selectArea " + afterText(after)); };
    routes.captureLastArea = watch("captureLastArea");
    routes.captureScreen = watch("captureScreen");
    routes.captureWindow = watch("captureWindow");
    routes.captureTimed = watch("captureTimed");
    routes.captureText = watch("captureText");
    routes.recordArea = watch("recordArea");
    routes.recordWindow = watch("recordWindow");
    routes.recordScreen = watch("recordScreen");
    routes.recordVoice = watch("recordVoice");
    routes.togglePause = watch("togglePause");
    routes.restartRecording = watch("restartRecording");
    return routes;
}

class Dispatcher : public testing::Test {
protected:
    void SetUp() override
    {
        gLog.clear();
        AppParts parts;
        parts.routes = watchedRoutes();
        parts.recorder.reset(recorder = new FakeRecorder);
        parts.voice.reset(voice = new FakeVoice);
        voice->onTogglePause = [] { log("voice.togglePause"); };
        parts.history.reset(history = new WatchedPanel<HistoryWindow>("history"));
        parts.clipboard.reset(clipboard = new WatchedPanel<ClipboardWindow>("clipboard"));
        parts.preview.reset(new WatchedPreview);
        delegate = std::make_unique<AppDelegate>(std::move(parts));
    }
    void TearDown() override
    {
        if (QWidget* toast = Toast::current())
            toast->close();
    }

    // What running `action` did: the log lines and the toast shown, if any.
    QStringList runAndSee(HotAction action)
    {
        const QPointer<QWidget> earlierToast = Toast::current();
        gLog.clear();
        delegate->run(action);
        QStringList seen = gLog;
        if (Toast::current() && Toast::current() != earlierToast)
            seen << "toast " + shownToastText();
        return seen;
    }

    FakeRecorder* recorder = nullptr;
    FakeVoice* voice = nullptr;
    WatchedPanel<HistoryWindow>* history = nullptr;
    WatchedPanel<ClipboardWindow>* clipboard = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};

const QString nothingRecording = QStringLiteral("toast Сейчас ничего не записывается");

} // namespace

TEST_F(Dispatcher, EveryActionReachesItsRoute)
{
    const std::vector<std::pair<HotAction, QStringList>> cases {
        {HotAction::allInOne, {"showAllInOne"}},
        {HotAction::toggleIcons, {"toggleDesktopIcons"}},
        {HotAction::openHistory, {"history.show"}},
        {HotAction::clipboard, {"clipboard.show"}},
        {HotAction::area, {"selectArea stored"}},
        {HotAction::lastArea, {"captureLastArea"}},
        {HotAction::screen, {"captureScreen"}},
        {HotAction::window, {"captureWindow"}},
        {HotAction::timer, {"captureTimed"}},
        {HotAction::areaCopy, {"selectArea copy"}},
        {HotAction::areaSave, {"selectArea save"}},
        {HotAction::areaUpload, {"selectArea upload"}},
        {HotAction::areaAnnotate, {"selectArea annotate"}},
        {HotAction::areaPin, {"selectArea pin"}},
        {HotAction::text, {"captureText"}},
        {HotAction::recArea, {"recordArea"}},
        {HotAction::recWindow, {"recordWindow"}},
        {HotAction::recScreen, {"recordScreen"}},
        {HotAction::voice, {"recordVoice"}},
    };
    for (const auto& [action, expected] : cases) {
        history->open = clipboard->open = false;
        EXPECT_EQ(runAndSee(action), expected) << HotActions::rawValue(action).toStdString();
    }
}

TEST_F(Dispatcher, PanelActionsToggleTheirPanel)
{
    EXPECT_EQ(runAndSee(HotAction::openHistory), QStringList {"history.show"});
    EXPECT_EQ(runAndSee(HotAction::openHistory), QStringList {"history.close"});
    EXPECT_EQ(runAndSee(HotAction::openHistory), QStringList {"history.show"});
    EXPECT_EQ(runAndSee(HotAction::clipboard), QStringList {"clipboard.show"});
    EXPECT_EQ(runAndSee(HotAction::clipboard), QStringList {"clipboard.close"});
    EXPECT_TRUE(history->open) << "each action has its own panel";
}

TEST_F(Dispatcher, PauseAndRestartFollowWhatIsRecording)
{
    enum State { idle, stream, paused, voiceCapture, voiceBusy, streamAndVoice };
    struct Case {
        State state;
        QStringList pause;
        QStringList restart;
    };
    const std::vector<Case> cases {
        {idle, {nothingRecording}, {nothingRecording}},
        {stream, {"togglePause"}, {"restartRecording"}},
        {paused, {"togglePause"}, {"restartRecording"}},
        {voiceCapture, {"voice.togglePause"}, {}},
        {voiceBusy, {"voice.togglePause"}, {}},
        {streamAndVoice, {"togglePause"}, {"restartRecording"}},
    };
    for (const Case& c : cases) {
        recorder->stream = c.state == stream || c.state == streamAndVoice;
        recorder->paused = c.state == paused;
        voice->capture = c.state == voiceCapture || c.state == streamAndVoice;
        voice->isBusy = c.state == voiceBusy;
        EXPECT_EQ(runAndSee(HotAction::recPause), c.pause) << "state " << c.state;
        EXPECT_EQ(runAndSee(HotAction::recRestart), c.restart) << "state " << c.state;
    }
}

TEST_F(Dispatcher, RestoreLastOpensTheNewestHistoryShot)
{
    const QString empty = QStringLiteral("toast История пуста: включите её в настройках, раздел «Дополнительно»");
    EXPECT_EQ(runAndSee(HotAction::restoreLast), QStringList {empty});

    const auto png = [](int width) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImage(width, 10, QImage::Format_RGB32).save(&buffer, "PNG");
        return data;
    };
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = History::folder();
    ASSERT_TRUE(writeFile(folder + "/old@2x.png", png(10), now.addSecs(-300)));
    ASSERT_TRUE(writeFile(folder + "/newest@1x.PNG", png(30), now.addSecs(-60)));
    // A JPEG, however new, is not a history shot.
    ASSERT_TRUE(writeFile(folder + "/newer.jpg", png(40), now));
    EXPECT_EQ(runAndSee(HotAction::restoreLast), QStringList {"preview.show 30x10@1"});

    ASSERT_TRUE(writeFile(folder + "/latest@2x.png", png(20), now.addSecs(-10)));
    EXPECT_EQ(runAndSee(HotAction::restoreLast), QStringList {"preview.show 20x10@2"});

    // The newest one is damaged: nothing opens, as when there is none.
    ASSERT_TRUE(writeFile(folder + "/broken@2x.png", "not a picture", now.addSecs(-1)));
    EXPECT_EQ(runAndSee(HotAction::restoreLast), QStringList {empty});
    QDir(folder).removeRecursively();
}
