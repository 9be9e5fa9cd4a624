// A quick-access card's own behaviour, without showing it: its keys and actions, the
// auto-close with a manual clock, and a recording's upload against a stand-in of the service.
// Several cases read the clipboard back, which every test on the display shares, so these run
// with the desktop tests, one at a time.
#include "app/hotkeys/KeyCombo.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/Prefs.h"
#include "cloud/Cloud.h"
#include "cloud/Keychain.h"
#include "shots/QuickAccess.h"
#include "shots/cards/QuickCard.h"
#include "shots/cards/QuickView.h"
#include "support/AlertAnswers.h"
#include "support/EventWait.h"
#include "support/ManualClock.h"
#include "support/QtPrinters.h"
#include "support/ServiceStandIn.h"
#include "support/ToastText.h"
#include "support/UrlCatcher.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

constexpr std::uint32_t ctrl = KeyCombo::control;

// The preference store is shared by the whole process, so SetUp and TearDown both remove these
// keys. A case that sets a key missing from this list would pass its value on to the cases after
// it.
const char* const kTouched[] = {PrefKey::quickAutoClose, PrefKey::quickInterval, PrefKey::quickAction,
    PrefKey::quickSaveAsk, PrefKey::quickCloseUpload, PrefKey::recFolder, PrefKey::nameAsk, PrefKey::nameFormat,
    PrefKey::email, PrefKey::server, PrefKey::afterRecOpen};

// The width of 40 pixels is what the callbacks write to the log, so a line such as "annotate 40"
// shows that the card handed over this very image.
Shot redShot()
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return Shot {image, 1};
}

// Without a running event loop, processEvents() leaves deferred deletions in the queue. They are
// therefore sent explicitly first, and a card that asked for its own deletion is really destroyed
// here.
void processDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The stack's callbacks do no work here: they write a line to the log, and the upload and sign-in
// ones keep the function they were given. A case calls that function itself and so decides when
// the upload or the sign-in ends.
class QuickCardTest : public testing::Test {
protected:
    void SetUp() override
    {
        Prefs::registerDefaults();
        for (const char* key : kTouched)
            prefs.remove(key);
        ASSERT_TRUE(folder.isValid());
        prefs.set(PrefKey::recFolder, folder.path());
        // A fixed name makes the saved file predictable: "shot" plus the extension gives the
        // shot.png that the cases look for in the temporary folder.
        prefs.set(PrefKey::nameFormat, "shot");
        stack.onAnnotate = [this](Shot shot) { log << u"annotate %1"_s.arg(shot.image.width()); };
        stack.onPin = [this](Shot shot) { log << u"pin %1"_s.arg(shot.image.width()); };
        stack.onUpload = [this](Shot, std::function<void()> done) {
            log << u"upload"_s;
            // Kept rather than called, so that a case can look at the card while its upload is
            // still unfinished.
            uploaded = std::move(done);
        };
        stack.onEditVideo = [this](QString file) { log << "edit " + file; };
        stack.signIn = [this](std::function<void()> retry) {
            log << u"sign in"_s;
            signedIn = std::move(retry);
        };
    }
    void TearDown() override
    {
        for (const char* key : kTouched)
            prefs.remove(key);
    }

    // The sizes follow the content's shape at a width of 260: a 40 by 30 shot gives 260 * 30 / 40
    // = 195. The QPointer turns null once the card is destroyed, which is how gone() sees it.
    QPointer<QuickCard> shotCard() { return new QuickCard(QuickContent::ofShot(redShot()), {}, {260, 195}, &stack); }
    QPointer<QuickCard> videoCard(const QString& file = u"/v/rec.mp4"_s)
    {
        return new QuickCard(QuickContent::ofVideo(file, 12), {}, {260, 146}, &stack);
    }
    // Pending deletions are delivered before the look, so a false result means the card was not
    // even waiting to be deleted.
    static bool gone(QPointer<QuickCard>& card)
    {
        processDeletes();
        return card.isNull();
    }
    QStringList saved() const { return QDir(folder.path()).entryList(QDir::Files); }

    PrefStore& prefs = PrefStore::shared();
    QTemporaryDir folder;
    QuickAccess stack;
    QStringList log;
    std::function<void()> uploaded;
    std::function<void()> signedIn;
    AlertAnswers alerts;
};

TEST_F(QuickCardTest, ShotKeysRunTheirActionsAndCloseWhereTheyShould)
{
    // An empty `logged` stands for an action that calls none of the logging callbacks, and
    // `closes` says whether the card must be destroyed once the key has run.
    struct Case {
        std::uint32_t key;
        std::uint32_t modifiers;
        QString logged;
        bool closes;
    };
    const Case cases[] = {
        {14, ctrl, u"annotate 40"_s, true},
        {36, 0, u"annotate 40"_s, true}, // Return opens the mark-up window
        {35, ctrl, u"pin 40"_s, true},
        {32, ctrl, u"upload"_s, false},
        {53, 0, {}, true},
        {13, ctrl, {}, true},
        {51, ctrl, {}, true},
    };
    for (const Case& c : cases) {
        log.clear();
        // A new card for each row, since most of these keys close the one they act on.
        QPointer<QuickCard> card = shotCard();
        EXPECT_TRUE(card->perform(c.key, c.modifiers)) << c.key;
        // No text must compare with an empty list: a list holding one empty string would not equal
        // a log without lines.
        EXPECT_EQ(log, c.logged.isEmpty() ? QStringList() : QStringList {c.logged}) << c.key;
        EXPECT_EQ(gone(card), c.closes) << c.key;
        // Removes the card that a row leaves open. For a closed one data() is null, and deleting
        // null does nothing.
        delete card.data();
    }
    // Keys of the other kind are not the shot card's.
    QPointer<QuickCard> card = shotCard();
    // A false result means that the card did not take the key. Modifiers count as well as the key:
    // 8 with command is refused here, while a recording's card takes 8 with control.
    EXPECT_FALSE(card->perform(3, ctrl));
    EXPECT_FALSE(card->perform(5, ctrl | KeyCombo::shift));
    EXPECT_FALSE(card->perform(8, KeyCombo::command));
    EXPECT_FALSE(gone(card));
}

// The same steps run with the preference on and off. In both rounds the card must outlive the
// start of the upload, and the preference decides only what happens once the completion function
// is called.
TEST_F(QuickCardTest, UploadOfAShotClosesTheCardOnlyAfterSuccessAndWhenAsked)
{
    for (bool closeUpload : {true, false}) {
        prefs.set(PrefKey::quickCloseUpload, closeUpload);
        QPointer<QuickCard> card = shotCard();
        card->upload();
        ASSERT_TRUE(uploaded);
        EXPECT_FALSE(gone(card)) << "the card stays while the upload runs";
        uploaded();
        EXPECT_EQ(gone(card), closeUpload);
        delete card.data();
    }
}

TEST_F(QuickCardTest, SaveKeysSaveToTheFolderOrAskTheOtherWay)
{
    QPointer<QuickCard> card = shotCard();
    EXPECT_TRUE(card->perform(1, ctrl));
    // The whole folder listing is compared, so a second file or another name would fail as well as
    // a missing one.
    EXPECT_EQ(saved(), QStringList {u"shot.png"_s});
    EXPECT_EQ(shownToastText(), u"Сохранено"_s);
    EXPECT_TRUE(gone(card));
}

// Keys 35 and 1 with control work on a shot's card but must be refused here. Nothing creates
// /v/rec.mp4: copying and opening the editor are checked by the path alone.
TEST_F(QuickCardTest, VideoKeysCopyTheFileOpenTheEditorAndLeaveShotActionsAlone)
{
    QPointer<QuickCard> card = videoCard();
    EXPECT_FALSE(card->perform(35, ctrl));
    EXPECT_FALSE(card->perform(1, ctrl));
    EXPECT_TRUE(card->perform(8, ctrl));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->urls(), QList<QUrl> {QUrl::fromLocalFile(u"/v/rec.mp4"_s)});
    EXPECT_FALSE(copied->hasImage()) << "the file itself, not its picture";
    EXPECT_EQ(shownToastText(), u"Скопировано"_s);
    // Copying leaves the card open, so the same card can go on to the editor key, which does close
    // it.
    EXPECT_FALSE(gone(card));

    EXPECT_TRUE(card->perform(14, ctrl));
    EXPECT_EQ(log, QStringList {u"edit /v/rec.mp4"_s});
    EXPECT_TRUE(gone(card));
}

// Values outside 0 to 1 are brought to the nearer end, so 1.4 reads back as 1.0 and -0.2 as 0.0.
// No value at all means that no bar is drawn, which is different from an empty bar at 0.0.
TEST_F(QuickCardTest, ProgressBarIsLimitedAndHidden)
{
    QPointer<QuickCard> card = videoCard();
    EXPECT_EQ(card->progress(), std::nullopt);
    card->setProgress(1.4);
    EXPECT_EQ(card->progress(), 1.0);
    card->setProgress(-0.2);
    EXPECT_EQ(card->progress(), 0.0);
    card->setProgress(std::nullopt);
    EXPECT_EQ(card->progress(), std::nullopt);
    QPointer<QuickCard> shot = shotCard();
    shot->setProgress(0.5);
    EXPECT_EQ(shot->progress(), std::nullopt) << "a shot card has no bar";
}

class QuickCardExpiry : public QuickCardTest {
protected:
    void SetUp() override
    {
        // The base part has to come first: it removes the very keys that are set below. The cards
        // are made later, in the cases, so they find both values in place.
        QuickCardTest::SetUp();
        prefs.set(PrefKey::quickAutoClose, true);
        prefs.set(PrefKey::quickInterval, 30);
    }
    // The card is not on the screen, so the pointer cannot really reach it. The enter and leave
    // events are sent straight to its view instead, and take effect before this returns.
    void hover(QuickCard* card, bool inside)
    {
        if (inside) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(card->view(), &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(card->view(), &leave);
        }
    }
    // Time stands still unless a case advances it, so intervals of 30 seconds or a whole day pass
    // at once and the edges can be checked to the millisecond.
    ManualClock clock;
};

// With an interval of 30 s the expiries fall at 30, 60 and 90 s. The pointer is on the card at the
// first two, so each only starts another wait. It leaves just after 60 s, the card is still there
// at 89 s, and the expiry at 90 s closes it. Leaving neither closes the card nor restarts the
// wait.
TEST_F(QuickCardExpiry, ClosesAfterTheIntervalAndWaitsAgainWhileThePointerRestsOnIt)
{
    QPointer<QuickCard> card = shotCard();
    clock.advance(29900ms);
    EXPECT_FALSE(gone(card));
    hover(card, true);
    EXPECT_TRUE(card->isHovered());
    clock.advance(100ms);
    EXPECT_FALSE(gone(card)) << "the pointer rests on it";
    clock.advance(30s);
    EXPECT_FALSE(gone(card));
    hover(card, false);
    clock.advance(29s);
    EXPECT_FALSE(gone(card)) << "the wait in progress counts from the last expiry";
    clock.advance(1s);
    EXPECT_TRUE(gone(card));
    EXPECT_TRUE(saved().isEmpty()) << "\"quick.action\" 0 just closes";
}

TEST_F(QuickCardExpiry, IntervalsBelowOneSecondAreOneAndAutoCloseOffNeverCloses)
{
    // An interval of 0 is raised to one second: the card survives 999 ms and goes with the next
    // one.
    prefs.set(PrefKey::quickInterval, 0);
    QPointer<QuickCard> quick = shotCard();
    clock.advance(999ms);
    EXPECT_FALSE(gone(quick));
    clock.advance(1ms);
    EXPECT_TRUE(gone(quick));

    prefs.set(PrefKey::quickAutoClose, false);
    QPointer<QuickCard> kept = shotCard();
    clock.advance(24h);
    EXPECT_FALSE(gone(kept));
    // Not just a long wait: with auto-close off no timer is left on the clock at all, from this
    // card or from the one that closed before it.
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(QuickCardExpiry, SavingFirstSavesAShotSilentlyAndJustClosesARecording)
{
    prefs.set(PrefKey::quickAction, 1);
    QPointer<QuickCard> shot = shotCard();
    QPointer<QuickCard> video = videoCard();
    // Both cards were made at the same moment, so one advance expires both. The recording adds
    // nothing to the folder, because its file exists already.
    clock.advance(30s);
    EXPECT_TRUE(gone(shot));
    EXPECT_TRUE(gone(video));
    EXPECT_EQ(saved(), QStringList {u"shot.png"_s});
    EXPECT_NE(shownToastText(), u"Сохранено"_s) << "silently";
}

TEST_F(QuickCardExpiry, AShotThatCannotBeSavedKeepsItsCard)
{
    prefs.set(PrefKey::quickAction, 1);
    // A save that would need the dialog: nobody is there to answer it.
    prefs.set(PrefKey::nameAsk, true);
    // The expiry must not open a dialog. It gives up on the save, and the card shows a notice in
    // place of closing, since closing would lose the only copy of the shot.
    QPointer<QuickCard> asking = shotCard();
    clock.advance(30s);
    EXPECT_FALSE(gone(asking));
    EXPECT_EQ(asking->notice(), u"Не получилось сохранить"_s);
    EXPECT_TRUE(alerts.shown.isEmpty());
    // One hour is 120 intervals, so a wait started again after the failed save would have had
    // ample time to close the card.
    clock.advance(1h);
    EXPECT_FALSE(gone(asking)) << "it stays until the user acts";
    // Otherwise the second half would fail for the need to ask once more, and would not reach the
    // folder.
    prefs.remove(PrefKey::nameAsk);

    // A folder that cannot take the file (the Pictures fallback is in the test HOME, so
    // make that one unwritable too by pointing it at a file).
    const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/user-dirs.dirs"_s;
    QFile dirs(userDirs);
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"/proc/quobix-pictures\"\n");
    dirs.close();
    // Nothing can be created under /proc, even by root, so this fails whatever account runs the
    // tests.
    prefs.set(PrefKey::recFolder, u"/proc/quobix-shots"_s);
    QPointer<QuickCard> failing = shotCard();
    clock.advance(30s);
    // Removed as soon as the save has been tried and before the checks, so that later cases get
    // their usual Pictures folder back.
    QFile::remove(userDirs);
    EXPECT_FALSE(gone(failing));
    EXPECT_EQ(failing->notice(), u"Не получилось сохранить"_s);
    EXPECT_EQ(alerts.shown.size(), 1) << "the save told why";
}

// A recording's upload against the stand-in service and storage host.
class QuickCardUpload : public QuickCardTest {
protected:
    void SetUp() override
    {
        QuickCardTest::SetUp();
        // The shared pointer leads to a member of this fixture, so TearDown clears it before the
        // member is destroyed.
        Cloud::setShared(&cloud);
        prefs.set(PrefKey::server, service.base());
        ASSERT_TRUE(videos.isValid());
        QFile file(recording);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Not a real video: these cases only need a file with bytes to send.
        file.write(QByteArray(1000, 'x'));
        file.close();
        service.script("POST", "/api/videos",
            {ServiceStandIn::Answer::json(
                200, R"({"id":"v1","parts":[{"n":1,"url":")" + storage.base(u"part/1"_s).toUtf8() + R"("}]})")});
        storage.script("PUT", "/part/1", {ServiceStandIn::Answer::json(200, {}).header("ETag", "\"e1\"")});
        service.script("POST", "/api/videos/v1/complete",
            {ServiceStandIn::Answer::json(200, R"({"url":"https://quobix.example/v/v1"})")});
    }
    void TearDown() override
    {
        Cloud::setShared(nullptr);
        QuickCardTest::TearDown();
    }
    // Separate from SetUp so that a case can begin signed out. The token is stored asynchronously,
    // hence the wait: an upload started earlier might not find it.
    void signIn()
    {
        prefs.set(PrefKey::email, "foo@bar.ru");
        bool stored = false;
        Keychain::set(u"tok"_s, [&](bool ok) { stored = ok; });
        ASSERT_TRUE(waitForEvents([&] { return stored; }));
    }

    Cloud cloud;
    ServiceStandIn service;
    ServiceStandIn storage;
    QTemporaryDir videos;
    // Built from `videos`, which must stay declared above it, because members are initialised in
    // the order of their declaration.
    QString recording = videos.path() + u"/rec.mp4"_s;
    UrlCatcher browser;
};

TEST_F(QuickCardUpload, UploadsOnceThenCopiesTheSameLinkAgain)
{
    signIn();
    prefs.set(PrefKey::quickCloseUpload, false);
    prefs.set(PrefKey::afterRecOpen, true);
    QPointer<QuickCard> card = videoCard(recording);
    EXPECT_TRUE(card->perform(32, ctrl));
    EXPECT_TRUE(card->isUploading());
    EXPECT_EQ(card->progress(), 0.0) << "an empty bar shows at once";
    // The key still counts as taken. That no second upload began shows in the request count below,
    // which must stay at one.
    EXPECT_TRUE(card->perform(32, ctrl)) << "a second press while it runs does nothing";
    ASSERT_TRUE(waitForEvents([&] { return !card->isUploading(); }, 10000));
    EXPECT_EQ(service.requests("POST", "/api/videos").size(), 1);
    EXPECT_EQ(card->link(), QUrl(u"https://quobix.example/v/v1"_s));
    EXPECT_EQ(card->progress(), std::nullopt);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"https://quobix.example/v/v1"_s);
    EXPECT_EQ(shownToastText(), u"Ссылка на запись скопирована"_s);
    EXPECT_EQ(browser.urls, QList<QUrl> {QUrl(u"https://quobix.example/v/v1"_s)});
    EXPECT_FALSE(gone(card));

    // Emptied so that the link found next can only come from the second call. It is there without
    // a wait and without a new request, as the card remembers its link.
    QGuiApplication::clipboard()->clear();
    card->uploadVideo();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"https://quobix.example/v/v1"_s);
    EXPECT_EQ(service.requests("POST", "/api/videos").size(), 1);

    // Opening the editor while an upload runs leaves the card and its upload going.
    QPointer<QuickCard> busy = videoCard(recording);
    busy->uploadVideo();
    busy->editVideo();
    EXPECT_FALSE(gone(busy));
    ASSERT_TRUE(waitForEvents([&] { return !busy->isUploading(); }, 10000));
}

// Closed while its upload runs: the upload may end, but nothing shows: the clipboard keeps what
// it had, no notice, no browser.
TEST_F(QuickCardUpload, ACardClosedDuringItsUploadShowsNothingWhenItEnds)
{
    signIn();
    prefs.set(PrefKey::afterRecOpen, true);
    QGuiApplication::clipboard()->setText(u"before"_s);
    QPointer<QuickCard> card = videoCard(recording);
    card->uploadVideo();
    ASSERT_TRUE(card->isUploading());
    stack.close(card);
    // The completing request shows that the upload went on to its last step without its card. Only
    // after that does an untouched clipboard prove anything.
    ASSERT_TRUE(waitForEvents([&] { return service.requests("POST", "/api/videos/v1/complete").size() == 1; }, 10000));
    (void)waitForEvents([] { return false; }, 500);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s);
    EXPECT_NE(shownToastText(), u"Ссылка на запись скопирована"_s);
    EXPECT_TRUE(browser.urls.isEmpty());
}

// A shot is dragged as its own picture at its size in points, whatever the card's size; a
// double click opens the card when its second press is let go, not before.
TEST_F(QuickCardTest, DragImageIsTheShotAndADoubleClickActsOnRelease)
{
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // 400 by 300 pixels at scale 2 make 200 by 150 points. The card's own 260 by 195 must not show
    // up in the dragged picture.
    QPointer<QuickCard> card = new QuickCard(QuickContent::ofShot(Shot {image, 2}), {}, {260, 195}, &stack);
    const QPixmap dragged = card->dragImage();
    EXPECT_EQ(dragged.size(), QSize(400, 300));
    EXPECT_EQ(dragged.deviceIndependentSize(), QSizeF(200, 150));
    EXPECT_EQ(dragged.toImage().pixelColor(10, 10), QColor(Qt::blue));

    QuickView* view = card->view();
    const QPointF at(20, 20);
    // `held` is the set of buttons down after the event, so a release passes none although the
    // left button is the one that changed.
    const auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_TRUE(log.isEmpty()) << "acted on the second press";
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    // One line in all: neither the first click nor the second press may have acted. The width is
    // logged in pixels, hence 400 and not 200.
    EXPECT_EQ(log, QStringList {u"annotate 400"_s});
}

TEST_F(QuickCardUpload, ClosesAfterSuccessWhenAskedAndNeverOpensAnOddLink)
{
    signIn();
    prefs.set(PrefKey::afterRecOpen, true);
    // Replaces the completing answer from SetUp. The upload itself succeeds, and only the link it
    // returns is odd.
    service.script(
        "POST", "/api/videos/v1/complete", {ServiceStandIn::Answer::json(200, R"({"url":"file:///etc/passwd"})")});
    QPointer<QuickCard> card = videoCard(recording);
    card->uploadVideo();
    // The closing preference was removed in SetUp, so its default closes the card here. The
    // deletion has to be delivered within the wait, or the pointer would not turn null.
    ASSERT_TRUE(waitForEvents(
        [&] {
            processDeletes();
            return card.isNull();
        },
        10000));
    // Opening the link afterwards is switched on, so it is the link itself that keeps the browser
    // from being called.
    EXPECT_TRUE(browser.urls.isEmpty());
}

TEST_F(QuickCardUpload, SignedOutAsksToSignInAndUploadsAfterIt)
{
    QPointer<QuickCard> card = videoCard(recording);
    // The email was removed in SetUp, so the card starts nothing and hands the stack a function
    // that tries again. Calling it after the sign-in uploads the same card.
    card->uploadVideo();
    EXPECT_EQ(log, QStringList {u"sign in"_s});
    EXPECT_FALSE(card->isUploading());
    ASSERT_TRUE(signedIn);
    signIn();
    // The card has to stay after success, because its link is read below.
    prefs.set(PrefKey::quickCloseUpload, false);
    signedIn();
    ASSERT_TRUE(waitForEvents([&] { return !card->link().isEmpty(); }, 10000));

    // The service no longer knows the token: signed out, asked again.
    QPointer<QuickCard> second = videoCard(recording);
    service.script("POST", "/api/videos", {ServiceStandIn::Answer::json(401, R"({"error":"unauthorized"})")});
    log.clear();
    second->uploadVideo();
    ASSERT_TRUE(waitForEvents([&] { return !second->isUploading(); }, 10000));
    EXPECT_EQ(log, QStringList {u"sign in"_s});
    // A 401 also drops the stored email, so the program regards itself as signed out and the next
    // upload would ask first.
    EXPECT_FALSE(prefs.contains(PrefKey::email));
    EXPECT_EQ(second->progress(), std::nullopt);
}

TEST_F(QuickCardUpload, OtherFailuresSayWhy)
{
    signIn();
    service.script("POST", "/api/videos", {ServiceStandIn::Answer::json(500, "{}")});
    QPointer<QuickCard> card = videoCard(recording);
    card->uploadVideo();
    ASSERT_TRUE(waitForEvents([&] { return !card->isUploading(); }, 10000));
    // Only the beginning is compared, since the reason follows it. The toast is sent to the
    // failure output to show which reason came.
    EXPECT_TRUE(shownToastText().startsWith(u"Запись не загрузилась: "_s)) << shownToastText().toStdString();
    EXPECT_EQ(card->progress(), std::nullopt);
    EXPECT_TRUE(card->link().isEmpty());
}

} // namespace
