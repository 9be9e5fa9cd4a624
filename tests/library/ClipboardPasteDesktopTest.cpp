// Pasting from the clipboard strip: the record goes onto the real clipboard, which every
// program of the desktop shares, so these run with the desktop tests.
#include "ClipboardWindowTestKit.h"

#include "support/ToastText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

class ClipboardPaste : public ClipboardWindowTest {};

} // namespace

TEST_F(ClipboardPaste, PasteWritesClosesAndTypesCtrlVOnceModifiersAreUp)
{
    add(texts(3));
    window->prepare();
    heldChecks = 5; // Shift of Ctrl+Shift+2 is still down for a while
    EXPECT_TRUE(key(19, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"запись 2"_s);
    EXPECT_EQ(window->panel(), nullptr);
    EXPECT_TRUE(log.isEmpty()) << "not before 0.15 s";
    ASSERT_TRUE(waitForEvents([&] { return !log.isEmpty(); }, 3000));
    EXPECT_EQ(heldChecks, -1) << "waited for the keys to come up";
    EXPECT_EQ(log, QStringList {u"Ctrl+V"_s}) << "no target (our own window was in front): nothing activated";
    EXPECT_EQ(store->items().first().text, u"запись 2"_s) << "a pasted record becomes the newest";

    // Copy only: the toast asks for the keystroke.
    log.clear();
    PrefStore::shared().set(QLatin1String(PrefKey::clipTarget), 1);
    window->prepare();
    window->paste(store->items().at(2), false);
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), store->items().first().text);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(shownToastText(), u"Скопировано — вставьте Ctrl+V"_s);

    // Without XTEST the toast says what is missing.
    PrefStore::shared().set(QLatin1String(PrefKey::clipTarget), 0);
    canPress = false;
    window->paste(store->items().at(1), false);
    settle();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(
        shownToastText(), u"Скопировано — нажмите Ctrl+V. Чтобы вставлялось само, X-серверу нужно расширение XTEST"_s);
}

TEST_F(ClipboardPaste, PictureWhoseFileIsGoneIsNeitherPastedNorReportedCopied)
{
    ClipItem image;
    image.id = ClipItem::newId();
    image.date = QDateTime::currentDateTimeUtc();
    image.kind = ClipItem::Kind::image;
    image.sig = u"i:gone"_s;
    add({image});
    QGuiApplication::clipboard()->setText(u"было раньше"_s);
    window->prepare();
    window->paste(store->items().first(), false);
    settle();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"было раньше"_s);
    EXPECT_EQ(shownToastText(), u"Картинка пропала из истории"_s);
    window->prepare();
    window->copy(store->items().first());
    EXPECT_EQ(shownToastText(), u"Картинка пропала из истории"_s);
}

// A terminal passes Ctrl+V to its shell: the strip types the key the terminal in front pastes
// with, and for xterm's Shift+Insert makes the record the primary selection too.
TEST_F(ClipboardPaste, ATerminalGetsTheKeyItPastesWith)
{
    add(texts(1));
    struct Case {
        QString instanceName;
        QString className;
        QString key;
        bool selection;
    };
    const Case cases[] = {
        {u"gnome-terminal-server"_s, u"Gnome-terminal"_s, u"Ctrl+Shift+V"_s, false},
        {u"konsole"_s, u"konsole"_s, u"Ctrl+Shift+V"_s, false},
        {u"Alacritty"_s, u"Alacritty"_s, u"Ctrl+Shift+V"_s, false},
        {u"xterm"_s, u"XTerm"_s, u"Shift+Insert"_s, true},
        {u"urxvt"_s, u"URxvt"_s, u"Shift+Insert"_s, true},
        {u"gedit"_s, u"Gedit"_s, u"Ctrl+V"_s, false},
        {{}, {}, u"Ctrl+V"_s, false},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className.toStdString());
        log.clear();
        clipboard->setText(u"выделено раньше"_s, QClipboard::Selection);
        window->outside().frontWindow = [c] {
            FrontWindow::Info front;
            front.window = 42;
            front.instanceName = c.instanceName;
            front.className = c.className;
            return std::optional(front);
        };
        window->show();
        ASSERT_EQ(window->target()->className, c.className);
        window->paste(store->items().first(), false);
        // The strip's own activation when it opened is logged too.
        const auto keys = [&] { return log.filter(QRegularExpression(u"^(?!activate )"_s)); };
        ASSERT_TRUE(waitForEvents([&] { return !keys().isEmpty(); }, 3000));
        EXPECT_EQ(keys(), QStringList {c.key});
        EXPECT_EQ(clipboard->text(), u"запись 1"_s);
        EXPECT_EQ(clipboard->text(QClipboard::Selection), c.selection ? u"запись 1"_s : u"выделено раньше"_s);
    }
}
