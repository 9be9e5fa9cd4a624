// Keys typed on the real desktop with xdotool reaching the key overlay's pill.
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/ScreenLayout.h"
#include "platform/ScreenGrabber.h"
#include "recording/KeyOverlay.h"
#include "recording/KeyOverlayPill.h"
#include "support/ChildProcess.h"
#include "support/EventWait.h"
#include "support/XTools.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool setLayout(const QString& layout)
{
    const ChildResult result
        = runProgram(QStringLiteral("setxkbmap"), {layout}, QProcessEnvironment::systemEnvironment(), 10000);
    return result.finished && result.exitCode == 0;
}

bool shows(const KeyOverlay& overlay, const QString& text)
{
    return waitForEvents([&] { return overlay.typed() == text; }, 4000);
}

bool keys(const QStringList& names)
{
    return XTools::xdotool(
        QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + names);
}

// Another program holding the whole keyboard, as a password prompt or a screen locker does.
class KeyboardGrabber {
public:
    KeyboardGrabber()
    {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t window = xcb_generate_id(c);
        const std::uint32_t overrideRedirect = 1;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 40, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        xcb_map_window(c, window);
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
    }
    ~KeyboardGrabber() { xcb_disconnect(c); }

    xcb_connection_t* c = nullptr;
    bool grabbed = false;
};

class KeyOverlayDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setLayout(QStringLiteral("us")));
        PrefStore::shared().set(PrefKey::recKeys, 2);
        RecordTarget target;
        target.kind = RecordTarget::Kind::area;
        target.rect = ScreenLayout::current().desktopFromCapture(QRectF(100, 100, 800, 500));
        window = overlay.prepare(target);
        ASSERT_TRUE(window);
        overlay.focusedClass = [] { return QStringList {QStringLiteral("editor")}; };
        overlay.start();
        ASSERT_TRUE(overlay.isListening());
    }
    void TearDown() override
    {
        overlay.stop();
        setLayout(QStringLiteral("us"));
        PrefStore::shared().remove(PrefKey::recKeys);
    }

    bool shows(const QString& text)
    {
        return waitForEvents([&] { return overlay.typed() == text; }, 4000);
    }

    KeyOverlay overlay;
    std::optional<quint32> window;
};

} // namespace

TEST_F(KeyOverlayDesktop, CombinationsAndTypingUnderTwoLayouts)
{
    KeyOverlayPill* pill = overlay.pill();
    ASSERT_TRUE(pill);
    EXPECT_EQ(quint32(pill->winId()), *window);
    EXPECT_EQ(pill->geometry(), QRect(140, 512, 720, 64));

    ASSERT_TRUE(keys({QStringLiteral("ctrl+c")}));
    EXPECT_TRUE(shows(QStringLiteral("Ctrl+C"))) << overlay.typed().toStdString();
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    EXPECT_TRUE(shows(QStringLiteral("↩"))) << overlay.typed().toStdString();
    ASSERT_TRUE(keys({QStringLiteral("alt+e")}));
    EXPECT_TRUE(shows(QStringLiteral("Alt+E"))) << overlay.typed().toStdString();
    ASSERT_TRUE(keys({QStringLiteral("super+space")}));
    EXPECT_TRUE(shows(QStringLiteral("Super+Пробел"))) << overlay.typed().toStdString();
    ASSERT_TRUE(keys({QStringLiteral("shift+Return")}));
    EXPECT_TRUE(shows(QStringLiteral("Shift+↩"))) << overlay.typed().toStdString();
    ASSERT_TRUE(keys({QStringLiteral("h"), QStringLiteral("shift+i"), QStringLiteral("space"), QStringLiteral("x")}));
    EXPECT_TRUE(shows(QStringLiteral("hI x"))) << overlay.typed().toStdString();

    // The pill is really on screen: dark behind its text.
    const QRect shownPill = pill->pill().translated(pill->geometry().topLeft());
    const QPoint inside = shownPill.topLeft() + QPoint(8, shownPill.height() / 2);
    EXPECT_TRUE(XTools::waitUntil([&] { return XTools::screenPixel(inside).lightness() < 80; }, 2000))
        << XTools::screenPixel(inside).name().toStdString();

    // The same keys under a Russian layout: typed text in Cyrillic, shortcuts by the key's place.
    ASSERT_TRUE(setLayout(QStringLiteral("ru")));
    QTest::qWait(300);
    ASSERT_TRUE(keys({QStringLiteral("ctrl+43")}));
    EXPECT_TRUE(shows(QStringLiteral("Ctrl+H"))) << overlay.typed().toStdString();
    ASSERT_TRUE(keys({QStringLiteral("43"), QStringLiteral("31"), QStringLiteral("shift+31")}));
    EXPECT_TRUE(shows(QStringLiteral("ршШ"))) << overlay.typed().toStdString();
}

TEST_F(KeyOverlayDesktop, NothingShowsWhileAnotherProgramHoldsTheKeyboard)
{
    ASSERT_TRUE(keys({QStringLiteral("ctrl+c")}));
    ASSERT_TRUE(shows(QStringLiteral("Ctrl+C")));
    {
        KeyboardGrabber grabber;
        ASSERT_TRUE(grabber.grabbed);
        QTest::qWait(200);
        ASSERT_TRUE(keys({QStringLiteral("s"), QStringLiteral("e"), QStringLiteral("ctrl+v")}));
        QTest::qWait(500);
        EXPECT_EQ(overlay.typed(), QStringLiteral("Ctrl+C"));
    }
    QTest::qWait(200);
    ASSERT_TRUE(keys({QStringLiteral("ctrl+x")}));
    EXPECT_TRUE(shows(QStringLiteral("Ctrl+X"))) << overlay.typed().toStdString();
}

TEST_F(KeyOverlayDesktop, PillFadesAfterTheLastKeyAndStopLetsGo)
{
    KeyOverlayPill* pill = overlay.pill();
    ASSERT_TRUE(keys({QStringLiteral("Escape")}));
    ASSERT_TRUE(shows(QStringLiteral("Esc")));
    EXPECT_DOUBLE_EQ(pill->opacity(), 1.0);
    QTest::qWait(900);
    ASSERT_TRUE(keys({QStringLiteral("Tab")})); // restarts the wait
    ASSERT_TRUE(shows(QStringLiteral("⇥")));
    QTest::qWait(1000);
    EXPECT_DOUBLE_EQ(pill->opacity(), 1.0);
    EXPECT_TRUE(waitForEvents([&] { return pill->opacity() == 0.0; }, 3000));

    QPointer<KeyOverlayPill> gone(pill);
    overlay.stop();
    EXPECT_FALSE(overlay.isListening());
    EXPECT_TRUE(overlay.typed().isEmpty());
    EXPECT_FALSE(gone);
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    QTest::qWait(300);
    EXPECT_TRUE(overlay.typed().isEmpty());
}

TEST(KeyOverlayPrepare, OnlyForAreasAndScreensWithKeysOn)
{
    KeyOverlay overlay;
    RecordTarget area;
    area.kind = RecordTarget::Kind::area;
    area.rect = QRectF(0, 0, 300, 50);
    RecordTarget window;
    window.kind = RecordTarget::Kind::window;
    window.window = 1;

    PrefStore::shared().set(PrefKey::recKeys, 0);
    EXPECT_FALSE(overlay.prepare(area));
    overlay.start();
    EXPECT_FALSE(overlay.isListening());

    PrefStore::shared().set(PrefKey::recKeys, 1);
    EXPECT_FALSE(overlay.prepare(window));
    const std::optional<quint32> first = overlay.prepare(area);
    ASSERT_TRUE(first);
    QPointer<KeyOverlayPill> firstPill(overlay.pill());
    // Preparing again closes the previous pill.
    const std::optional<quint32> second = overlay.prepare(area);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(firstPill);
    overlay.stop();
    PrefStore::shared().remove(PrefKey::recKeys);
}

TEST_F(KeyOverlayDesktop, PillIsInTheCapturedPicture)
{
    ASSERT_TRUE(keys({QStringLiteral("ctrl+s")}));
    ASSERT_TRUE(shows(QStringLiteral("Ctrl+S")));
    KeyOverlayPill* pill = overlay.pill();
    // The frames a recording reads: the screen's pixels under the pill's window.
    const QRect shown = pill->pill().translated(pill->geometry().topLeft());
    AreaGrab request;
    request.display = ScreenLayout::current().screens().front().nativeFrame;
    request.source = shown;
    bool dark = false;
    XTools::waitUntil([&] {
        const GrabResult grabbed = ScreenGrabber::shared().grabArea(request);
        const QImage* image = std::get_if<QImage>(&grabbed);
        dark = image && QColor(image->pixel(8, shown.height() / 2)).lightness() < 80
            && QColor(image->pixel(shown.width() - 9, shown.height() / 2)).lightness() < 80;
        return dark;
    });
    EXPECT_TRUE(dark);
}

namespace {

bool clickAt(QPoint global)
{
    return XTools::movePointer(global) && XTools::xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// The centre of a field, as the other program prints it ("plain 412 236").
std::optional<QPoint> fieldAt(const QByteArray& out, const char* name)
{
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 3 && words[0] == name)
            return QPoint(words[1].toInt(), words[2].toInt());
    }
    return std::nullopt;
}

} // namespace

// Another program's password field, told apart by the accessibility bus: typing into it shows
// nothing, typing into a plain field beside it shows.
TEST(KeyOverlayPasswords, NothingShowsWhileAPasswordFieldHasTheFocus)
{
    if (childRole() == QLatin1String("fields")) {
        // The other program: a plain field and a password field, its accessibility tree on the
        // bus; it prints where the fields are and lives until it is ended.
        QWidget window;
        auto* rows = new QVBoxLayout(&window);
        auto* plain = new QLineEdit;
        auto* secret = new QLineEdit;
        secret->setEchoMode(QLineEdit::Password);
        rows->addWidget(plain);
        rows->addWidget(secret);
        window.setGeometry(300, 200, 400, 120);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
        for (const auto& [name, field] : {std::pair {"plain", plain}, std::pair {"password", secret}}) {
            const QPoint centre = field->mapToGlobal(field->rect().center());
            std::printf("%s %d %d\n", name, centre.x(), centre.y());
        }
        std::fflush(stdout);
        QTest::qWait(60000);
        return;
    }
    if (!childRole().isEmpty())
        return;
    ASSERT_TRUE(setLayout(QStringLiteral("us")));
    PrefStore::shared().set(PrefKey::recKeys, 2);
    KeyOverlay overlay;
    overlay.focusedClass = [] { return QStringList {QStringLiteral("fields")}; };
    ASSERT_TRUE(overlay.passwordFocus());
    ASSERT_TRUE(waitForEvents([&] { return overlay.passwordFocus()->isWatching(); }, 10000))
        << "no accessibility bus in the test desktop";

    QProcess fields;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUOBIX_CHILD_ROLE"), QStringLiteral("fields"));
    environment.insert(QStringLiteral("QUOBIX_TEST_KEEP_HOME"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    fields.setProcessEnvironment(environment);
    fields.setProcessChannelMode(QProcess::SeparateChannels);
    fields.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=KeyOverlayPasswords.NothingShowsWhileAPasswordFieldHasTheFocus"),
            QStringLiteral("--gtest_brief=1")});
    QByteArray out;
    std::optional<QPoint> plain;
    std::optional<QPoint> password;
    waitForEvents(
        [&] {
            out += fields.readAllStandardOutput();
            plain = fieldAt(out, "plain");
            password = fieldAt(out, "password");
            return plain && password;
        },
        20000);
    ASSERT_TRUE(plain && password) << out.toStdString();

    RecordTarget target;
    target.kind = RecordTarget::Kind::area;
    target.rect = ScreenLayout::current().desktopFromCapture(QRectF(100, 500, 800, 400));
    ASSERT_TRUE(overlay.prepare(target));
    overlay.start();
    ASSERT_TRUE(overlay.isListening());
    const auto typeAndSee = [&](const QStringList& names) {
        // A pause longer than a run of typing, so each check starts a new run.
        QTest::qWait(1400);
        return keys(names);
    };

    ASSERT_TRUE(clickAt(*plain));
    ASSERT_TRUE(typeAndSee({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(shows(overlay, QStringLiteral("ab"))) << overlay.typed().toStdString();

    ASSERT_TRUE(clickAt(*password));
    ASSERT_TRUE(
        typeAndSee({QStringLiteral("s"), QStringLiteral("e"), QStringLiteral("ctrl+v"), QStringLiteral("Return")}));
    QTest::qWait(600);
    EXPECT_EQ(overlay.typed(), QStringLiteral("ab")) << "typed into the password field";

    ASSERT_TRUE(clickAt(*plain));
    ASSERT_TRUE(typeAndSee({QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_TRUE(shows(overlay, QStringLiteral("cd"))) << overlay.typed().toStdString();

    // Back into the password field: hidden again.
    ASSERT_TRUE(clickAt(*password));
    ASSERT_TRUE(typeAndSee({QStringLiteral("x")}));
    QTest::qWait(600);
    EXPECT_EQ(overlay.typed(), QStringLiteral("cd")) << "typed into the password field";

    overlay.stop();
    fields.kill();
    fields.waitForFinished(5000);
    PrefStore::shared().remove(PrefKey::recKeys);
}
