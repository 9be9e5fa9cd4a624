// Quick-access cards on the real desktop: where the stack puts them, the pointer and the keys
// on a card, dragging one out onto a drop target, and a recording's card making its GIF.
#include "app/controls/HudIcon.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/Prefs.h"
#include "capture/AreaCapture.h"
#include "cloud/Cloud.h"
#include "cloud/Keychain.h"
#include "platform/Folders.h"
#include "platform/Screens.h"
#include "shots/QuickAccess.h"
#include "shots/cards/QuickCard.h"
#include "shots/cards/QuickPanel.h"
#include "shots/cards/QuickView.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"
#include "support/ServiceStandIn.h"
#include "support/ToastText.h"
#include "support/UrlCatcher.h"
#include "support/XTools.h"
#include "support/XdndTarget.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Removed before and after each case, as the store is shared. Some cases rely on the defaults this
// brings back, such as a card closing after its shot has been dropped.
const char* const kTouched[] = {PrefKey::quickPosition, PrefKey::quickActiveScreen, PrefKey::quickSize,
    PrefKey::quickAutoClose, PrefKey::quickCloseDrag, PrefKey::recAutoUpload, PrefKey::clipMode, PrefKey::email,
    PrefKey::server, PrefKey::quickCloseUpload};

// The default 400 by 300 gives a card of 260 by 195. Cases with several cards use different
// colours, to tell whose picture was copied or dropped.
Shot colourShot(QColor colour, QSize size = {400, 300})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return Shot {image, 1};
}

// Compared with some room, because a frame from a compressed video does not keep its colours
// exactly: (250, 5, 3) still counts as red.
bool isRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// A window that takes dropped files and reads them at once, as a file manager copies them.
class DropTarget : public QWidget {
public:
    DropTarget()
    {
        setAcceptDrops(true);
        setWindowTitle(u"drop"_s);
        // The window covers x from 700 to 999 and y from 300 to 599, so the place at (900, 100)
        // where the pointer is parked lies outside it.
        setGeometry(700, 300, 300, 300);
    }
    QList<QUrl> urls;
    QByteArray contents;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Qt delivers no drop to a widget that did not accept the drag when it entered, so a drag
        // without files ends here.
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        urls = event->mimeData()->urls();
        // With no URL, value(0) is an empty one, its path is empty and the open fails, which
        // leaves `contents` empty rather than crashing.
        QFile file(urls.value(0).toLocalFile());
        if (file.open(QIODevice::ReadOnly))
            contents = file.readAll();
        event->acceptProposedAction();
    }
};

// Stands in for the desktop's file manager on the session bus.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public Q_SLOTS:
    // The slot's name and its arguments are the D-Bus method that callers look up, so they must
    // match the interface given above. Each call adds its URIs, so a request made twice would show
    // as two entries.
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

class QuickCardDesktopTest : public testing::Test {
protected:
    void SetUp() override
    {
        Prefs::registerDefaults();
        for (const char* key : kTouched)
            prefs.remove(key);
        prefs.set(PrefKey::quickActiveScreen, false);
        // 1 puts the cards at the right edge of the screen and 0 at the left, as the first case
        // shows.
        prefs.set(PrefKey::quickPosition, 1);
        // Parked away from the corners where the cards appear, so that none of them is hovered
        // before a case moves the pointer there.
        ASSERT_TRUE(XTools::movePointer({900, 100}));
    }
    void TearDown() override
    {
        for (const char* key : kTouched)
            prefs.remove(key);
        // A case that stops halfway through a drag would leave the button held on the display, and
        // the next case would start with it down.
        XTools::xdotool({u"mouseup"_s, u"1"_s});
    }

    // The newest card, once it stands where the stack put it, fully faded in.
    QuickCard* newestShown()
    {
        if (stack.cards().isEmpty())
            return nullptr;
        QuickCard* card = stack.cards().last();
        QuickPanel* window = card->window();
        // Three things have to agree: the X server shows the window, the fade has ended, and the
        // server's geometry equals Qt's. A pointer sent to Qt's coordinates earlier could miss the
        // card. A wait that runs out gives null, so callers check the result.
        const bool placed = XTools::waitUntil([window] {
            const XTools::WindowState state = XTools::windowState(window->winId());
            return state.viewable && window->windowOpacity() == 1.0 && state.rootGeometry == window->geometry();
        });
        return placed ? card : nullptr;
    }
    bool settled()
    {
        // Cards slide to new places when one comes or goes, so positions are compared only after
        // the slide has had its time and 100 ms more. The result is true in every case and carries
        // no information.
        QTest::qWait(QuickAccess::slideMs + 100);
        return true;
    }
    // A press on `from`, a drag to `to` and a drop there, moved by a program of its own: the
    // drag runs its own event loop, so this process cannot move the pointer meanwhile.
    static void dragBy(QProcess& hand, QPoint from, QPoint to)
    {
        const auto at = [](QPoint p) {
            return QStringList {u"mousemove"_s, QString::number(p.x()), QString::number(p.y())};
        };
        QStringList script = at(from) + QStringList {u"mousedown"_s, u"1"_s, u"sleep"_s, u"0.2"_s};
        // Six steps with pauses, so the source and the target see a moving pointer rather than a
        // jump. From (100, 600) to (700, 300) the first stop is (200, 550) and the sixth is the
        // target itself. Multiplying before dividing keeps rounding from adding up.
        for (int step = 1; step <= 6; ++step)
            script += at(from + (to - from) * step / 6) + QStringList {u"sleep"_s, u"0.15"_s};
        // A last small move over the target and a pause let it answer before the button is let go.
        // With the earlier pauses the whole hand movement takes about 1.4 seconds.
        script += at(to + QPoint(3, 3)) + QStringList {u"sleep"_s, u"0.3"_s, u"mouseup"_s, u"1"_s};
        // Returns at once, while the hand is still moving. The caller keeps the process object
        // alive and processes events until the drop has come.
        hand.start(u"xdotool"_s, script);
    }
    // Where a press on the card starts a drag: beside the buttons, which sit in the middle.
    static QPoint grip(QuickCard* card) { return card->window()->geometry().bottomLeft() + QPoint(30, -30); }
    static bool gone(QPointer<QuickCard>& card)
    {
        // Polled, because a card may take a while to close. Deferred deletions are sent on each
        // round, as the pointer turns null only when the card is really destroyed.
        return XTools::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return card.isNull();
        });
    }

    PrefStore& prefs = PrefStore::shared();
    QuickAccess stack;
};

TEST_F(QuickCardDesktopTest, ShotCardsStackInTheCornerAndMoveWhenOneGoes)
{
    const QRect visible = Screens::primary()->available;
    stack.show(colourShot(Qt::red));
    QuickCard* first = newestShown();
    ASSERT_NE(first, nullptr);
    // QRect::right() and bottom() are the last pixel inside, hence the + 1. On a free area of 1920
    // by 1080 at the origin this gives x = 1920 - 16 - 260 = 1644 and y = 1080 - 16 - 195 = 869.
    const QRect lowest(visible.right() + 1 - 16 - 260, visible.bottom() + 1 - 16 - 195, 260, 195);
    EXPECT_EQ(first->window()->geometry(), lowest);
    // Read from the screen itself, so it shows that the picture was painted and not merely that a
    // window stands there.
    ASSERT_TRUE(XTools::waitUntil([&] { return isRed(XTools::screenPixel(lowest.center())); }));

    stack.show(colourShot(Qt::blue, {1920, 1080}));
    QuickCard* second = newestShown();
    ASSERT_NE(second, nullptr);
    settled();
    // A 1920 by 1080 shot gives a height of 260 * 1080 / 1920 = 146, rounded down. The bottom
    // edges line up: the new card takes the lowest place, and the older one rises by that height
    // and a gap of 10.
    EXPECT_EQ(second->window()->geometry(), QRect(visible.right() + 1 - 16 - 260, lowest.bottom() + 1 - 146, 260, 146));
    EXPECT_EQ(first->window()->geometry(), lowest.translated(0, -146 - 10)) << "pushed up by the new card";

    // The side changes at the next closing, which moves the rest there.
    prefs.set(PrefKey::quickPosition, 0);
    // Closing destroys the card, so it is followed through a QPointer and `second` must not be
    // used after this.
    QPointer<QuickCard> closing = second;
    stack.close(second);
    EXPECT_TRUE(gone(closing));
    settled();
    // The preference alone moved nothing. After the closing the remaining card stands 16 from the
    // left edge and is back at its first height.
    EXPECT_EQ(first->window()->geometry(), QRect(visible.x() + 16, lowest.y(), 260, 195));
    EXPECT_EQ(stack.cards(), QList<QuickCard*> {first});
}

TEST_F(QuickCardDesktopTest, PointerOnACardShowsItsButtonsAndItsKeysWorkOnlyThere)
{
    stack.show(colourShot(Qt::red));
    QPointer<QuickCard> older = newestShown();
    stack.show(colourShot(Qt::green));
    QPointer<QuickCard> card = newestShown();
    ASSERT_TRUE(card && older);
    settled();
    QuickView* view = card->view();
    EXPECT_FALSE(view->controls()->isVisible());

    ASSERT_TRUE(XTools::movePointer(card->window()->geometry().center()));
    ASSERT_TRUE(XTools::waitUntil([&] { return view->controls()->isVisible(); }));
    // At most one card receives keys, the one under the pointer. keyed() is null when there is
    // none.
    EXPECT_EQ(QuickCard::keyed(), card.data());
    // The caption names the button under the pointer.
    HudIcon* copy = view->buttons().value(0);
    ASSERT_NE(copy, nullptr);
    // The pointer goes from the card onto a child of it, which the card could take for a leave.
    // The caption and the controls must both survive that.
    ASSERT_TRUE(XTools::movePointer(copy->mapToGlobal(copy->rect().center())));
    ASSERT_TRUE(XTools::waitUntil([&] { return view->caption() == u"Скопировать  Ctrl+C"_s; }));
    EXPECT_TRUE(view->controls()->isVisible()) << "a button inside the card keeps it hovered";

    // Cleared first, so an image found on the clipboard can only be the one this key press put
    // there.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(XTools::xdotool({u"key"_s, u"ctrl+c"_s}));
    ASSERT_TRUE(XTools::waitUntil([] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasImage();
    }));
    const QImage copied = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
    // Green is the hovered card's colour. Red would mean that the key had gone to the older card.
    EXPECT_EQ(copied.pixelColor(10, 10), QColor(Qt::green));
    EXPECT_TRUE(XTools::waitUntil([] { return shownToastText() == u"Скопировано"_s; }));

    // The keys follow the pointer to the other card, and leave with it.
    ASSERT_TRUE(XTools::movePointer(older->window()->geometry().center()));
    ASSERT_TRUE(XTools::waitUntil([&] { return QuickCard::keyed() == older.data(); }));
    EXPECT_FALSE(view->controls()->isVisible());
    ASSERT_TRUE(XTools::movePointer({900, 100}));
    ASSERT_TRUE(XTools::waitUntil([&] { return QuickCard::keyed() == nullptr; }));
    ASSERT_TRUE(XTools::xdotool({u"key"_s, u"Escape"_s}));
    // Nothing is expected to happen, so there is no condition to wait for: the pause gives a wrong
    // closing time to show before the cards are counted.
    QTest::qWait(300);
    EXPECT_EQ(stack.cards().size(), 2) << "Escape elsewhere closes nothing";

    ASSERT_TRUE(XTools::movePointer(card->window()->geometry().center()));
    ASSERT_TRUE(XTools::waitUntil([&] { return QuickCard::keyed() == card.data(); }));
    ASSERT_TRUE(XTools::xdotool({u"key"_s, u"Escape"_s}));
    EXPECT_TRUE(gone(card));
    EXPECT_EQ(stack.cards().size(), 1);
}

// Cards stand on every desktop for as long as they live: also once a capture has taken them off
// the screen for its grab and the stack has moved them.
TEST_F(QuickCardDesktopTest, EveryCardStaysOnEveryDesktop)
{
    // The value that window managers use in _NET_WM_DESKTOP for a window standing on all desktops.
    constexpr std::uint32_t everyDesktop = 0xFFFFFFFF;
    // Runs on each way out, also when an ASSERT leaves the case early. Otherwise the following
    // cases would start on the other desktop.
    const auto back = qScopeGuard([] { XTools::switchDesktop(0); });
    stack.show(colourShot(Qt::red));
    QPointer<QuickCard> first = newestShown();
    ASSERT_TRUE(first);
    const QRect lowest = first->window()->geometry();
    settled();
    // The next shot, as the capture takes it: the cards leave the screen for the grab (no
    // desktop picture stands in for what lies behind them here) and come back.
    const std::optional<ScreenInfo> screen = Screens::primary();
    ASSERT_TRUE(screen);
    const CaptureResult<AreaJob> job = AreaCapture::prepare(QRectF(screen->frame), false);
    ASSERT_TRUE(job.ok());
    // The capture hides the windows and shows them again. Mapping a window anew is where its
    // desktop setting can get lost, so the check comes after this and not just after the first
    // show.
    ASSERT_TRUE(AreaCapture::run(job.value()).ok());
    const WId firstId = first->window()->winId();
    ASSERT_TRUE(XTools::waitUntil([&] { return XTools::windowState(firstId).viewable; })) << "the card is back";
    stack.show(colourShot(Qt::green));
    QPointer<QuickCard> second = newestShown();
    ASSERT_TRUE(second);
    ASSERT_TRUE(XTools::waitUntil([&] { return first->window()->geometry() != lowest; })) << "the first moves up";
    settled();

    // The other desktop comes first and then the one the cards were shown on, so both the leaving
    // and the coming back are checked.
    for (int desktop : {1, 0}) {
        ASSERT_TRUE(XTools::switchDesktop(desktop));
        for (QuickCard* card : {first.data(), second.data()}) {
            const WId id = card->window()->winId();
            EXPECT_TRUE(XTools::waitUntil([&] {
                // Both are needed: the property may be right while the window is hidden, and a
                // window may be visible here yet belong to this desktop alone.
                return XTools::cardinal(id, "_NET_WM_DESKTOP") == everyDesktop && XTools::windowState(id).viewable;
            })) << (card == first ? "the first card" : "the second card")
                << " on desktop " << desktop << ": _NET_WM_DESKTOP "
                << XTools::cardinal(id, "_NET_WM_DESKTOP").value_or(0);
        }
    }
}

TEST_F(QuickCardDesktopTest, CardsKeepWorkingWhileADialogOfOursIsOpen)
{
    // One card shown before the dialog opens, one after.
    stack.show(colourShot(Qt::red));
    QPointer<QuickCard> before = newestShown();
    ASSERT_TRUE(before);
    // A modal dialog of the application normally blocks the mouse for its other windows. The cards
    // must be exempt, whether they were there before the dialog or came after it.
    QMessageBox dialog(QMessageBox::Information, u"Диалог"_s, u"Модальный"_s);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(XTools::waitUntil([&] { return QGuiApplication::modalWindow() != nullptr; }));
    stack.show(colourShot(Qt::green));
    QPointer<QuickCard> after = newestShown();
    ASSERT_TRUE(after);
    settled();

    for (QuickCard* card : {before.data(), after.data()}) {
        ASSERT_TRUE(XTools::movePointer(card->window()->geometry().center()));
        ASSERT_TRUE(XTools::waitUntil([&] { return card->view()->controls()->isVisible(); }));
        HudIcon* copy = card->view()->buttons().value(0);
        ASSERT_NE(copy, nullptr);
        // Emptied for each card, or the first card's image would let the second one pass without
        // its click having worked.
        QGuiApplication::clipboard()->clear();
        ASSERT_TRUE(XTools::movePointer(copy->mapToGlobal(copy->rect().center())));
        ASSERT_TRUE(XTools::xdotool({u"click"_s, u"1"_s}));
        ASSERT_TRUE(XTools::waitUntil([] {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return data && data->hasImage();
        }));
        // Takes the hover away, so the next card's buttons have to appear by its own doing.
        ASSERT_TRUE(XTools::movePointer({900, 100}));
    }
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open meanwhile";
}

TEST_F(QuickCardDesktopTest, DraggingAShotCardOutDeliversItsFile)
{
    DropTarget target;
    target.show();
    ASSERT_TRUE(XTools::waitUntil([&] { return XTools::windowState(target.winId()).viewable; }));
    stack.show(colourShot(Qt::red, {64, 48}));
    QPointer<QuickCard> card = newestShown();
    ASSERT_TRUE(card);
    settled();

    // A press and a move of a few points is no drag.
    const QPoint from = grip(card);
    // Three pixels are below the distance at which a press becomes a drag. The press ends here
    // too, so the real drag below starts afresh.
    ASSERT_TRUE(XTools::drag(from, from + QPoint(3, 0)));
    QTest::qWait(200);
    EXPECT_FALSE(card->isDragging());
    EXPECT_TRUE(target.urls.isEmpty());

    QProcess hand;
    // The target belongs to this same process, so the drag, the drop and the reading of the file
    // all happen while the wait below processes events.
    dragBy(hand, from, target.geometry().center());
    ASSERT_TRUE(XTools::waitUntil([&] { return !target.urls.isEmpty(); }, 10000));
    hand.waitForFinished(5000);
    ASSERT_EQ(target.urls.size(), 1);
    EXPECT_TRUE(target.urls[0].toLocalFile().endsWith(u".png"_s)) << target.urls[0].toString().toStdString();
    const QImage dropped = QImage::fromData(target.contents);
    // The file holds the shot at its own 64 by 48 and not the enlarged picture that the card
    // shows.
    EXPECT_EQ(dropped.size(), QSize(64, 48));
    EXPECT_EQ(dropped.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_TRUE(gone(card)) << "\"quick.closeDrag\" is on";
}

// Another program may read a dropped file long after the drop (a chat's send dialog, an
// upload, a file manager copying in the background), and a copy dragged nowhere may have been
// taken all the same: both stay after their cards have closed.
TEST_F(QuickCardDesktopTest, ADraggedShotStaysReadableAfterItsCardCloses)
{
    XdndTarget target(QRect(700, 300, 300, 300));
    ASSERT_NE(target.window(), 0u);
    ASSERT_TRUE(XTools::waitUntil([&] { return XTools::windowState(target.window()).viewable; }));
    const QRect area = XTools::windowState(target.window()).rootGeometry;
    stack.show(colourShot(Qt::red, {64, 48}));
    QPointer<QuickCard> card = newestShown();
    ASSERT_TRUE(card);
    settled();

    QProcess hand;
    dragBy(hand, grip(card), area.center());
    ASSERT_TRUE(XTools::waitUntil([&] { return !target.dropped().isEmpty(); }, 10000));
    hand.waitForFinished(5000);
    const QString file = target.dropped().value(0).toLocalFile();
    EXPECT_TRUE(file.startsWith(Folders::temporary() + u"/shot-"_s)) << file.toStdString();
    EXPECT_TRUE(gone(card)) << "\"quick.closeDrag\" is on";
    // The card is gone already. The long pause is there to catch a clean-up that removes the file
    // some time after the closing.
    QTest::qWait(5000);
    const QImage later(file);
    EXPECT_EQ(later.size(), QSize(64, 48)) << "the dropped file went away";
    EXPECT_EQ(later.pixelColor(5, 5), QColor(Qt::red));

    // Dropped where nothing takes it: the card stays, and its copy outlives it too.
    const auto copies
        = [] { return QDir(Folders::temporary()).entryList({u"shot-*"_s}, QDir::Dirs | QDir::NoDotAndDotDot); };
    const QStringList before = copies();
    stack.show(colourShot(Qt::blue, {64, 48}));
    QPointer<QuickCard> refused = newestShown();
    ASSERT_TRUE(refused);
    settled();
    QProcess again;
    // The point (300, 600) lies left of the target window, which starts at x = 700.
    dragBy(again, grip(refused), {300, 600});
    ASSERT_TRUE(XTools::waitUntil([&] { return again.state() == QProcess::NotRunning; }, 10000));
    // Checks that the card still exists as well as that the drag is over: a drop nobody took must
    // not close it.
    ASSERT_TRUE(XTools::waitUntil([&] { return refused && !refused->isDragging(); }));
    // One more copy than before proves that the drag did begin. Without this the case would pass
    // even if the press had missed the card.
    ASSERT_EQ(copies().size(), before.size() + 1) << "the drag never began";
    EXPECT_EQ(target.dropped().size(), 1);
    stack.close(refused);
    EXPECT_TRUE(gone(refused));
    EXPECT_EQ(copies().size(), before.size() + 1);
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(QuickCardDesktopTest, RecordingCardShowsItsPictureAndMakesAGifBesideTheFile)
{
    QTemporaryDir folder;
    const QString video = folder.path() + u"/rec.mp4"_s;
    ASSERT_EQ(makeColourClip(video, {"red", "blue"}, "320x240", 10), "");
    prefs.set(PrefKey::recAutoUpload, true); // signed out: nothing starts
    stack.show(video, 2.0);
    // The card does not appear within the call: its picture is first taken from the video, so the
    // stack stays empty for a while.
    ASSERT_TRUE(XTools::waitUntil([&] { return !stack.cards().isEmpty(); }, 10000));
    QPointer<QuickCard> card = newestShown();
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->isUploading());
    // The size follows the video's shape: 260 * 240 / 320 = 195.
    EXPECT_EQ(card->window()->size(), QSize(260, 195));
    const QImage picture = card->view()->picture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(isRed(picture.pixelColor(picture.width() / 2, picture.height() / 2))) << "the frame at 0.5 s";

    // The file manager on the bus is asked to show the GIF.
    FileManagerStandIn files;
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"file-manager"_s);
    ASSERT_TRUE(bus.registerObject(u"/org/freedesktop/FileManager1"_s, &files, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(u"org.freedesktop.FileManager1"_s));
    card->makeGIF();
    card->makeGIF(); // a second request while the first runs does nothing
    EXPECT_EQ(shownToastText(), u"Собираю GIF…"_s);
    const QString gif = folder.path() + u"/rec.gif"_s;
    ASSERT_TRUE(XTools::waitUntil([&] { return !files.shown.isEmpty(); }, 30000));
    EXPECT_EQ(files.shown, QStringList {QUrl::fromLocalFile(gif).toString()});
    EXPECT_FALSE(card->isGifRunning());
    // The listing would also show a second GIF under another name, had the repeated request not
    // been ignored.
    EXPECT_EQ(QDir(folder.path()).entryList({u"*.gif"_s}), QStringList {u"rec.gif"_s});
    const QJsonObject probe = probeMedia(gif);
    EXPECT_EQ(probe["streams"].toArray()[0].toObject()["codec_name"].toString(), u"gif"_s);
    // Gives up the name, so that the next request finds no file manager and has to take the other
    // way.
    bus.unregisterService(u"org.freedesktop.FileManager1"_s);
    QDBusConnection::disconnectFromBus(u"file-manager"_s);

    // Without a file manager on the bus, the folder opens instead.
    UrlCatcher opened;
    card->reveal();
    ASSERT_TRUE(XTools::waitUntil([&] { return !opened.urls.isEmpty(); }));
    // The folder that holds the recording is opened and not the video, which would start a player.
    EXPECT_EQ(opened.urls, QList<QUrl> {QUrl::fromLocalFile(folder.path())});
    EXPECT_EQ(stack.cards().size(), 1) << "the card stays";
}

TEST_F(QuickCardDesktopTest, OnlyAFreshRecordingUploadsByItself)
{
    QTemporaryDir folder;
    const QString video = folder.path() + u"/rec.mp4"_s;
    ASSERT_EQ(makeColourClip(video, {"red"}, "160x120", 10), "");
    Cloud cloud;
    // The shared pointer leads to a local object here, so it is cleared again at the end, before
    // that object is destroyed.
    Cloud::setShared(&cloud);
    ServiceStandIn service;
    ServiceStandIn storage;
    prefs.set(PrefKey::server, service.base());
    service.script("POST", "/api/videos",
        {ServiceStandIn::Answer::json(
            200, R"({"id":"v1","parts":[{"n":1,"url":")" + storage.base(u"part/1"_s).toUtf8() + R"("}]})")});
    storage.script("PUT", "/part/1", {ServiceStandIn::Answer::json(200, {}).header("ETag", "\"e1\"")});
    service.script("POST", "/api/videos/v1/complete",
        {ServiceStandIn::Answer::json(200, R"({"url":"https://quobix.example/v/v1"})")});
    prefs.set(PrefKey::email, "foo@bar.ru");
    bool stored = false;
    Keychain::set(u"tok"_s, [&](bool ok) { stored = ok; });
    // Email and token must both be in place first. Signed out, the earlier recording would stay
    // unsent for the wrong reason.
    ASSERT_TRUE(XTools::waitUntil([&] { return stored; }));
    prefs.set(PrefKey::recAutoUpload, true);
    // A card that closed after its upload could not be asked for its link below.
    prefs.set(PrefKey::quickCloseUpload, false);

    // Opened again from the history: shown, never sent.
    stack.showEarlier(video, 1.0);
    ASSERT_TRUE(XTools::waitUntil([&] { return stack.cards().size() == 1; }, 10000));
    // Leaves time for an upload to begin by mistake. The service must then have received no
    // request of any kind.
    QTest::qWait(300);
    EXPECT_FALSE(stack.cards()[0]->isUploading());
    EXPECT_TRUE(service.requests().isEmpty());

    // Just recorded: the upload starts by itself.
    stack.show(video, 1.0);
    ASSERT_TRUE(XTools::waitUntil([&] { return stack.cards().size() == 2; }, 10000));
    // New cards are added at the end, so index 1 is the fresh recording and index 0 the one from
    // the history.
    QuickCard* fresh = stack.cards()[1];
    ASSERT_TRUE(XTools::waitUntil([&] { return !fresh->link().isEmpty(); }, 10000));
    // Both cards show the same file, so a single creating request also means that the earlier card
    // was not sent along.
    EXPECT_EQ(service.requests("POST", "/api/videos").size(), 1);
    Cloud::setShared(nullptr);
}

} // namespace

#include "QuickCardDesktopTest.moc"
