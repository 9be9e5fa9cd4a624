// The clipboard strip of the real application, used as a user would: copies with xclip, the
// hot key, keys under the US and the Russian layout, pasting into another program's text
// window, a drag onto that program, clearing, and a click elsewhere.
#include "ClipStoreTestKit.h"

#include "library/ClipboardWindow.h"
#include "platform/FrontWindow.h"
#include "support/AppStderr.h"
#include "support/ChildProcess.h"
#include "support/XTools.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <signal.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The other program's window: a text field on top and a place to drop files under it.
const QRect kNotes(200, 100, 600, 400);
const QPoint kEditorPoint = kNotes.topLeft() + QPoint(300, 100);
const QPoint kDropPoint = kNotes.topLeft() + QPoint(300, 330);

QString notesFolder()
{
    return qEnvironmentVariable("QUOBIX_NOTES_OUT");
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path + u".part"_s);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.close();
        QFile::remove(path);
        file.rename(path);
    }
}

class DropPlace : public QWidget {
public:
    DropPlace() { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        QStringList urls;
        for (const QUrl& url : event->mimeData()->urls())
            urls << url.toString();
        writeFile(notesFolder() + u"/drop"_s, urls.join(u'\n').toUtf8());
        event->acceptProposedAction();
    }
};

// Another program with a text window, started as a child process of this executable.
class Notes {
public:
    Notes()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QUOBIX_CHILD_ROLE"_s, u"notes"_s);
        environment.insert(u"QUOBIX_TEST_KEEP_HOME"_s, u"1"_s);
        environment.insert(u"QUOBIX_NOTES_OUT"_s, folder.path());
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(),
            {u"--gtest_filter=ClipPanelDesktop.NotesWindow"_s, u"--gtest_brief=1"_s});
    }
    ~Notes()
    {
        writeFile(folder.path() + u"/quit"_s, {});
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
    bool ready()
    {
        return XTools::waitUntil([&] { return QFile::exists(folder.path() + u"/ready"_s); }, 15000);
    }
    QString text() const { return QString::fromUtf8(readFile(folder.path() + u"/text"_s)); }
    QStringList dropped() const
    {
        const QByteArray bytes = readFile(folder.path() + u"/drop"_s);
        return bytes.isEmpty() ? QStringList() : QString::fromUtf8(bytes).split(u'\n');
    }
    // Clicks into the text field, which activates the window; clicks again, as a hand would,
    // while the window has not taken the keyboard.
    bool focus()
    {
        return XTools::waitUntil(
            [&] {
                return XTools::movePointer(kEditorPoint) && XTools::xdotool({u"click"_s, u"1"_s})
                    && XTools::waitUntil([&] { return QFile::exists(folder.path() + u"/focused"_s); }, 2000);
            },
            10000);
    }

    QTemporaryDir folder;
    QProcess process;
};

bool appRegistered()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(u"ru.quobix.mac"_s);
}

bool stripShows()
{
    return !XTools::shownAppWindows([](WId, const XTools::WindowState& state) {
        return !state.overrideRedirect && state.rootGeometry.height() == 268;
    }).isEmpty();
}

QRect strip()
{
    const QList<XTools::WindowState> found = XTools::shownAppWindows(
        [](WId, const XTools::WindowState& state) { return state.rootGeometry.height() == 268; });
    return found.isEmpty() ? QRect() : found.first().rootGeometry;
}

// The strip holds the keyboard: keys typed now reach it, not the window it came over.
bool stripHasKeyboard()
{
    const WId focus = XTools::inputFocus();
    return !XTools::shownAppWindows([focus](WId window, const XTools::WindowState& state) {
        return window == focus && !state.overrideRedirect && state.rootGeometry.height() == 268;
    }).isEmpty();
}

// A window of the application other than the strip holds the keyboard: its question.
bool questionHasKeyboard()
{
    const WId focus = XTools::inputFocus();
    return !XTools::shownAppWindows([focus](WId window, const XTools::WindowState& state) {
        return window == focus && !state.overrideRedirect && state.rootGeometry.height() != 268;
    }).isEmpty();
}

// The hot key is bound a little after the application starts: pressed until the strip shows
// and has taken the keyboard, which the window manager hands over a moment after it shows.
// `v` names the V key's symbol in the layout in use.
bool openStrip(const QString& v = u"v"_s)
{
    return XTools::waitUntil(
        [v] {
            XTools::xdotool({u"key"_s, u"shift+super+"_s + v});
            return XTools::waitUntil([] { return stripShows() && stripHasKeyboard(); }, 1500);
        },
        15000);
}

bool key(const QString& keys)
{
    return XTools::xdotool({u"key"_s, u"--clearmodifiers"_s, keys});
}

// Copies `text` as another program would and waits until the history holds it. The
// application answers on the bus before its history watches the clipboard, and a copy made
// before that is never recorded: copied again, as a user would, until it is.
bool copy(const QStringList& arguments, const QByteArray& data, const QString& expectInIndex)
{
    const auto recorded = [&] { return readFile(ClipStore::indexFile()).contains(expectInIndex.toUtf8()); };
    return XTools::waitUntil(
        [&] {
            QProcess xclip;
            xclip.start(u"xclip"_s, QStringList {u"-selection"_s, u"clipboard"_s} + arguments);
            xclip.write(data);
            xclip.closeWriteChannel();
            return xclip.waitForFinished(5000) && XTools::waitUntil(recorded, 4000);
        },
        20000);
}

QStringList indexTexts()
{
    QStringList texts;
    for (const QJsonValue& value : QJsonDocument::fromJson(readFile(ClipStore::indexFile())).array())
        texts << value.toObject().value(u"text"_s).toString();
    return texts;
}

bool setLayout(const QString& layouts)
{
    QProcess setxkbmap;
    setxkbmap.start(u"setxkbmap"_s, {u"-layout"_s, layouts});
    return setxkbmap.waitForFinished(5000) && setxkbmap.exitCode() == 0;
}

// A store of the test's own, shared while it lives, holding one text, «из истории».
class OneRecordStore {
public:
    OneRecordStore()
    {
        ClipStore::setShared(&store);
        store.insert(textItem(u"из истории"_s, QDateTime::currentDateTimeUtc()), {});
    }
    ~OneRecordStore() { ClipStore::setShared(nullptr); }
    OneRecordStore(const OneRecordStore&) = delete;
    OneRecordStore& operator=(const OneRecordStore&) = delete;

private:
    ClipStore store;
};

class ClipPanelDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        if (!childRole().isEmpty())
            return;
        freshHistory();
        ASSERT_FALSE(appRegistered()) << "another copy runs on this test bus";
        PrefStore::shared().set(QLatin1String(PrefKey::soundOn), false);
    }
    void TearDown() override
    {
        if (!childRole().isEmpty())
            return;
        setLayout(u"us"_s);
        stopApp();
    }

    void startApp()
    {
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.start(QStringLiteral(QUOBIX_BINARY), {});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(XTools::waitUntil(appRegistered, 15000));
    }
    void stopApp()
    {
        if (app.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        app.waitForFinished(15000);
        EXPECT_EQ(unexpectedWarnings(app.readAllStandardError()), QStringList());
        XTools::waitUntil([] { return !appRegistered(); }, 5000);
    }

    QProcess app;
};

} // namespace

TEST_F(ClipPanelDesktop, NotesWindow)
{
    if (childRole() != u"notes"_s)
        GTEST_SKIP() << "the other program of the tests below";
    QWidget window;
    window.setWindowTitle(u"Заметки"_s);
    auto* editor = new QPlainTextEdit;
    auto* drop = new DropPlace;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(editor, 1);
    layout->addWidget(drop, 1);
    QObject::connect(editor, &QPlainTextEdit::textChanged,
        [editor] { writeFile(notesFolder() + u"/text"_s, editor->toPlainText().toUtf8()); });
    window.setGeometry(kNotes);
    window.show();
    QTimer focusWatch;
    QObject::connect(&focusWatch, &QTimer::timeout, [&] {
        if (editor->hasFocus() && window.isActiveWindow() && !QFile::exists(notesFolder() + u"/focused"_s))
            writeFile(notesFolder() + u"/focused"_s, {});
        if (!window.isActiveWindow())
            QFile::remove(notesFolder() + u"/focused"_s);
    });
    focusWatch.start(20);
    // Ready once the window is on screen where the test clicks: a click before the window
    // manager has mapped it lands on the desktop.
    XTools::waitUntil(
        [&] {
            const XTools::WindowState state = XTools::windowState(window.winId());
            return state.viewable && state.rootGeometry.contains(kEditorPoint);
        },
        15000);
    writeFile(notesFolder() + u"/ready"_s, {});
    XTools::waitUntil([] { return QFile::exists(notesFolder() + u"/quit"_s); }, 120000);
}

TEST_F(ClipPanelDesktop, PastesIntoTheWindowInFrontUnderEitherLayout)
{
    if (!childRole().isEmpty())
        GTEST_SKIP();
    Notes notes;
    ASSERT_TRUE(notes.ready());
    startApp();
    ASSERT_TRUE(notes.focus());
    for (const QString& text : {u"один"_s, u"два"_s, u"три"_s})
        ASSERT_TRUE(copy({}, text.toUtf8(), text));

    // Ctrl+2 pastes the second newest record into the text window.
    ASSERT_TRUE(openStrip());
    ASSERT_TRUE(key(u"ctrl+2"_s));
    ASSERT_TRUE(XTools::waitUntil([&] { return notes.text() == u"два"_s; }, 5000)) << notes.text().toStdString();
    EXPECT_TRUE(XTools::waitUntil([] { return !stripShows(); }, 2000));

    // With Shift still held the record goes in as plain text, and Shift never joins Ctrl+V.
    ASSERT_TRUE(notes.focus());
    ASSERT_TRUE(openStrip());
    ASSERT_TRUE(XTools::xdotool({u"keydown"_s, u"shift"_s}));
    ASSERT_TRUE(XTools::xdotool({u"key"_s, u"ctrl+2"_s}));
    QTest::qWait(600);
    EXPECT_EQ(notes.text(), u"два"_s) << "nothing typed while Shift is down";
    ASSERT_TRUE(XTools::xdotool({u"keyup"_s, u"shift"_s}));
    ASSERT_TRUE(XTools::waitUntil([&] { return notes.text() == u"дватри"_s; }, 5000)) << notes.text().toStdString();

    // Under the Russian layout the keys go by position: Ctrl+З is Ctrl+P, the digits stay.
    // Russian in use, with the US layout second as Russian users have it (the other program
    // finds its own Ctrl+V there).
    ASSERT_TRUE(setLayout(u"ru,us"_s));
    ASSERT_TRUE(notes.focus());
    ASSERT_TRUE(openStrip(u"Cyrillic_em"_s));
    ASSERT_TRUE(key(u"Right"_s));
    ASSERT_TRUE(key(u"ctrl+Cyrillic_ze"_s)); // the P key: pins "два"
    ASSERT_TRUE(XTools::waitUntil(
        [] {
            const QJsonArray items = QJsonDocument::fromJson(readFile(ClipStore::indexFile())).array();
            for (const QJsonValue& item : items) {
                if (item.toObject().value(u"text"_s).toString() == u"два"_s)
                    return item.toObject().value(u"pinned"_s).toBool();
            }
            return false;
        },
        5000));
    ASSERT_TRUE(key(u"ctrl+3"_s)); // pinned first: два, три, один
    ASSERT_TRUE(XTools::waitUntil([&] { return notes.text() == u"дватриодин"_s; }, 5000)) << notes.text().toStdString();

    // Escape twice: the first empties the search, the second closes.
    ASSERT_TRUE(notes.focus());
    ASSERT_TRUE(openStrip(u"Cyrillic_em"_s));
    ASSERT_TRUE(key(u"Cyrillic_o"_s));
    ASSERT_TRUE(key(u"Escape"_s));
    QTest::qWait(300);
    EXPECT_TRUE(stripShows());
    ASSERT_TRUE(key(u"Escape"_s));
    EXPECT_TRUE(XTools::waitUntil([] { return !stripShows(); }, 2000));

    // A click into another window closes the strip.
    ASSERT_TRUE(openStrip(u"Cyrillic_em"_s));
    ASSERT_TRUE(notes.focus());
    EXPECT_TRUE(XTools::waitUntil([] { return !stripShows(); }, 2000));
    EXPECT_EQ(notes.text(), u"дватриодин"_s);
}

// A terminal passes Ctrl+V on to its shell, where bash takes it as "insert the next key
// literally": the record never comes and the user's next Return goes into the line as ^M. The
// strip pastes with the terminal's own key, and the shell then runs what the user types.
TEST_F(ClipPanelDesktop, PastesIntoATerminalAndTheShellRunsTheNextCommand)
{
    if (!childRole().isEmpty())
        GTEST_SKIP();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess terminal;
    terminal.setWorkingDirectory(folder.path());
    terminal.start(u"xterm"_s, {u"-geometry"_s, u"80x20+200+100"_s, u"-e"_s, u"bash"_s, u"--norc"_s, u"--noprofile"_s});
    ASSERT_TRUE(terminal.waitForStarted());
    const auto stop = qScopeGuard([&] {
        terminal.kill();
        terminal.waitForFinished(5000);
    });
    startApp();
    const QString command = u"echo pasted > pasted.txt"_s;
    ASSERT_TRUE(copy({}, command.toUtf8(), command));
    // A click into the terminal gives it the keyboard.
    ASSERT_TRUE(XTools::waitUntil(
        [] {
            XTools::movePointer(kEditorPoint);
            XTools::xdotool({u"click"_s, u"1"_s});
            return XTools::waitUntil(
                [] {
                    const std::optional<FrontWindow::Info> front = FrontWindow::current();
                    return front && front->className == u"XTerm"_s;
                },
                1000);
        },
        15000));

    ASSERT_TRUE(openStrip());
    ASSERT_TRUE(key(u"Return"_s));
    EXPECT_TRUE(XTools::waitUntil([] { return !stripShows(); }, 2000));
    // The keystroke comes 0.15 s after the strip closes, and the terminal then asks for the text.
    QTest::qWait(1000);
    ASSERT_TRUE(key(u"Return"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return readFile(folder.filePath(u"pasted.txt"_s)) == "pasted\n"; }, 5000))
        << "the pasted command ran";

    ASSERT_TRUE(XTools::xdotool({u"type"_s, u"echo typed > typed.txt"_s}));
    ASSERT_TRUE(key(u"Return"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return readFile(folder.filePath(u"typed.txt"_s)) == "typed\n"; }, 5000))
        << "the shell runs the next command";
}

TEST_F(ClipPanelDesktop, DragsFilesOutAndClearingKeepsPinnedRecords)
{
    if (!childRole().isEmpty())
        GTEST_SKIP();
    Notes notes;
    ASSERT_TRUE(notes.ready());
    startApp();
    ASSERT_TRUE(notes.focus());
    QTemporaryDir files;
    QStringList urls;
    for (const QString& name : {u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}) {
        writeFile(files.path() + u'/' + name, "x");
        urls << QUrl::fromLocalFile(files.path() + u'/' + name).toString();
    }
    ASSERT_TRUE(copy({u"-t"_s, u"text/uri-list"_s}, urls.join(u"\r\n"_s).toUtf8(), u"c.txt"_s));
    ASSERT_TRUE(copy({}, "оставь меня", u"оставь меня"_s));
    ASSERT_TRUE(copy({}, "сотри меня", u"сотри меня"_s));

    // Pin the middle record, then drag the files' card (now the third) onto the other program.
    ASSERT_TRUE(openStrip());
    ASSERT_TRUE(key(u"Right"_s));
    ASSERT_TRUE(key(u"ctrl+p"_s));
    ASSERT_TRUE(XTools::waitUntil([] { return indexTexts().size() == 3; }, 3000));
    QTest::qWait(300);
    const QRect panel = strip();
    ASSERT_FALSE(panel.isEmpty());
    // Cards are 216 wide with 16 between them, after a 20-point inset; the row starts 53 down.
    const QPoint third = panel.topLeft() + QPoint(20 + 2 * (216 + 16) + 108, 53 + 98);
    ASSERT_TRUE(XTools::dragAndDrop(third, kDropPoint));
    ASSERT_TRUE(XTools::waitUntil([&] { return !notes.dropped().isEmpty(); }, 5000));
    EXPECT_EQ(notes.dropped(), urls);

    // "Стереть историю…" from the more menu, confirmed: only the pinned record stays.
    if (!stripShows())
        ASSERT_TRUE(openStrip());
    const QRect open = strip();
    ASSERT_TRUE(XTools::movePointer(QPoint(open.right() - 16 - 17, open.top() + 25)));
    ASSERT_TRUE(XTools::xdotool({u"click"_s, u"1"_s}));
    ASSERT_TRUE(!XTools::openMenuOfApp(100).isNull() || XTools::waitUntil([] {
        return !XTools::shownAppWindows([](WId, const XTools::WindowState& s) { return s.overrideRedirect; }).isEmpty();
    }));
    QTest::qWait(200);
    ASSERT_TRUE(key(u"Up"_s));
    ASSERT_TRUE(key(u"Return"_s));
    EXPECT_TRUE(XTools::waitUntil([] { return !stripShows(); }, 2000)) << "closed before the question";
    ASSERT_TRUE(XTools::waitUntil(questionHasKeyboard, 5000));
    ASSERT_TRUE(key(u"Return"_s)); // "Стереть" is the default button
    ASSERT_TRUE(XTools::waitUntil([] { return indexTexts() == QStringList {u"оставь меня"_s}; }, 5000))
        << indexTexts().join(u" | "_s).toStdString();
}

TEST_F(ClipPanelDesktop, CopyOnlyLeavesTheKeystrokeToTheUser)
{
    if (!childRole().isEmpty())
        GTEST_SKIP();
    PrefStore::shared().set(QLatin1String(PrefKey::clipTarget), 1);
    Notes notes;
    ASSERT_TRUE(notes.ready());
    startApp();
    ASSERT_TRUE(notes.focus());
    ASSERT_TRUE(copy({}, "первое", u"первое"_s));
    ASSERT_TRUE(copy({}, "второе", u"второе"_s));
    ASSERT_TRUE(openStrip());
    ASSERT_TRUE(key(u"Right"_s));
    ASSERT_TRUE(key(u"Return"_s));
    EXPECT_TRUE(XTools::waitUntil([] { return !stripShows(); }, 2000));
    QTest::qWait(800);
    EXPECT_EQ(notes.text(), QString()) << "no keystroke";
    QProcess xclip;
    xclip.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-o"_s});
    ASSERT_TRUE(xclip.waitForFinished(5000));
    EXPECT_EQ(QString::fromUtf8(xclip.readAllStandardOutput()), u"первое"_s);
    PrefStore::shared().remove(QLatin1String(PrefKey::clipTarget));
}

TEST_F(ClipPanelDesktop, TargetIsTheWindowInFrontUnlessItIsOurOwn)
{
    if (!childRole().isEmpty())
        GTEST_SKIP();
    const OneRecordStore store;
    Notes notes;
    ASSERT_TRUE(notes.ready());
    ASSERT_TRUE(notes.focus());
    const std::optional<FrontWindow::Info> front = FrontWindow::current();
    ASSERT_TRUE(front);

    // Another program in front becomes the target; the strip takes the keyboard.
    ClipboardWindow strip;
    XTools::movePointer(QPoint(900, 700));
    strip.show();
    ASSERT_TRUE(strip.target());
    EXPECT_EQ(strip.target()->window, front->window);
    EXPECT_FALSE(strip.target()->isOurs);
    EXPECT_TRUE(XTools::waitUntil([&] { return strip.panel() && strip.panel()->isActiveWindow(); }, 3000));
    const QRect frame = strip.panel()->geometry();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(XTools::waitUntil([&] { return strip.panel()->geometry().bottom() == available.bottom() - 16; }, 2000))
        << frame.y();
    EXPECT_EQ(strip.panel()->geometry().left(), available.left() + 16);
    EXPECT_EQ(strip.panel()->width(), available.width() - 32);
    strip.close();
    QTest::qWait(300);

    // Opened over one of our own windows there is no target, and Ctrl+V is still typed, into
    // whichever window has the keyboard once the strip is gone.
    QLineEdit own;
    own.setGeometry(300, 600, 400, 40);
    own.show();
    ASSERT_TRUE(FrontWindow::activate(std::uint32_t(own.winId())));
    ASSERT_TRUE(XTools::waitUntil(
        [&] {
            const std::optional<FrontWindow::Info> now = FrontWindow::current();
            return own.hasFocus() && now && now->window == own.winId() && now->isOurs;
        },
        3000));
    strip.show();
    EXPECT_FALSE(strip.target());
    ASSERT_TRUE(XTools::waitUntil([&] { return strip.panel() && strip.panel()->isActiveWindow(); }, 3000));
    ASSERT_TRUE(key(u"Return"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return own.text() == u"из истории"_s; }, 5000)) << own.text().toStdString();
}

TEST_F(ClipPanelDesktop, OpenedAgainWhileTheLastStripFadesItStaysOpen)
{
    if (!childRole().isEmpty())
        GTEST_SKIP();
    const OneRecordStore store;
    ClipboardWindow strip;
    XTools::movePointer(QPoint(900, 700));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        strip.show();
        ASSERT_TRUE(XTools::waitUntil([&] { return strip.panel() && strip.panel()->isActiveWindow(); }, 3000));
        // Closed and opened again at once: the last strip is still fading out.
        strip.close();
        strip.show();
        QTest::qWait(400);
        EXPECT_TRUE(strip.isOpen());
        EXPECT_TRUE(XTools::waitUntil([&] { return strip.panel() && strip.panel()->isActiveWindow(); }, 2000));
        strip.close();
        QTest::qWait(300);
    }
}
