// The shortcut field: recording, the keys it takes, refusing a combination another program
// holds, and the application's hot keys dropped while it records. Tests that grab keys run
// on an X server of their own: other test processes grab the same combinations.
#include "app/hotkeys/ShortcutField.h"
#include "app/base/AppNotifier.h"
#include "app/controls/Toast.h"
#include "app/hotkeys/HotAction.h"
#include "app/prefs/PrefStore.h"
#include "app/shell/AppDelegate.h"
#include "platform/KeyMap.h"
#include "support/OtherXClient.h"
#include "support/PrivateDisplay.h"
#include "support/QtPrinters.h"
#include "support/ToastText.h"
#include "support/XTools.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives shortcut fields with clicks and key presses and checks what they show, store and report.
// A click starts recording and calls the suspend callback; a taken key, Escape, a click on another
// field or the loss of the window ends it and calls resume, and a changed value is followed by the
// done callback and a broadcast. One field at most is current in the process, and the preference
// store is shared too, so tests first forget the actions they use. Later tests add a second X
// client, real key presses and an AppDelegate to check grabs and hot keys together.
const QString prompt = QStringLiteral("Нажмите сочетание…");
const QString unset = QStringLiteral("Задать");
const QString taken = QStringLiteral("Это сочетание занято другой программой");

// Tells a value never stored, "<absent>", from one stored empty, which means the shortcut was
// cleared.
QString stored(HotAction action)
{
    const QString key = QStringLiteral("hk.") + HotActions::rawValue(action);
    return PrefStore::shared().contains(key) ? PrefStore::shared().string(key) : QStringLiteral("<absent>");
}

// Puts the actions back to their built-in combinations, or to none where they have no built-in
// one, as "timer" does.
void forget(std::initializer_list<HotAction> actions)
{
    for (HotAction action : actions)
        PrefStore::shared().remove(QStringLiteral("hk.") + HotActions::rawValue(action));
}

// Fields side by side in one window, each writing down what it asks of the application.
struct Fields {
    explicit Fields(std::initializer_list<HotAction> actions)
    {
        auto* layout = new QHBoxLayout(&window);
        for (HotAction action : actions) {
            // Copied into both callbacks, since they run long after this loop turn has ended.
            const QString name = HotActions::rawValue(action);
            auto* field = new ShortcutField(
                action, [this, name](bool on) { log << name + (on ? " suspend" : " resume"); },
                [this, name] { log << name + " done"; });
            // The layout hands the field to the window as its parent, so the window deletes it and
            // the map holds plain pointers.
            layout->addWidget(field);
            fields[action] = field;
        }
    }
    ShortcutField& operator[](HotAction action) { return *fields.at(action); }

    QWidget window;
    std::map<HotAction, ShortcutField*> fields;
    QStringList log;
};

void click(ShortcutField& field)
{
    // The point lies inside the 158 by 26 field, halfway down.
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(20, 13));
}

} // namespace

TEST(ShortcutField, ShowsTheCombinationOrAPrompt)
{
    forget({HotAction::area, HotAction::timer});
    Fields f {HotAction::area, HotAction::timer};
    EXPECT_EQ(f[HotAction::area].size(), QSize(158, 26));
    EXPECT_EQ(f[HotAction::area].text(), "Ctrl+Shift+4");
    EXPECT_EQ(f[HotAction::timer].text(), unset);
    EXPECT_EQ(f[HotAction::area].accessibleName(), "Снять область");
    EXPECT_FALSE(f[HotAction::area].isRecording());

    click(f[HotAction::area]);
    EXPECT_TRUE(f[HotAction::area].isRecording());
    EXPECT_EQ(ShortcutField::current(), &f[HotAction::area]);
    EXPECT_EQ(f[HotAction::area].text(), prompt);
    click(f[HotAction::area]);
    EXPECT_EQ(f.log, QStringList {"area suspend"}) << "a second click while recording does nothing";
    // Ending with false drops the recording and leaves the stored value as it was.
    f[HotAction::area].end(false);
    EXPECT_EQ(f[HotAction::area].text(), "Ctrl+Shift+4");
    EXPECT_EQ(ShortcutField::current(), nullptr);
}

TEST(ShortcutField, KeysThatNeedNoGrab)
{
    struct Case {
        const char* name;
        HotAction action;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool stillRecording;
        QString storedAfter;
        QString shown;
        QStringList log;
    };
    // The log shows how each press ended: only "suspend" means still recording, "resume" means
    // ended, and "done" after it means the value changed. Clearing stores an empty value instead
    // of removing it, as removal would bring the built-in Ctrl+Shift+4 back.
    const Case cases[] = {
        {"a plain letter beeps", HotAction::area, Qt::Key_A, {}, true, "<absent>", prompt, {"area suspend"}},
        {"Shift alone is no modifier", HotAction::area, Qt::Key_A, Qt::ShiftModifier, true, "<absent>", prompt,
            {"area suspend"}},
        {"a modifier key on its own waits for the rest", HotAction::area, Qt::Key_Control, Qt::ControlModifier, true,
            "<absent>", prompt, {"area suspend"}},
        {"Escape ends without a change", HotAction::area, Qt::Key_Escape, {}, false, "<absent>", "Ctrl+Shift+4",
            {"area suspend", "area resume"}},
        {"Delete clears, also a built-in combination", HotAction::area, Qt::Key_Delete, {}, false, "", unset,
            {"area suspend", "area resume", "area done"}},
        {"so does Backspace, with modifiers too", HotAction::screen, Qt::Key_Backspace, Qt::ControlModifier, false, "",
            unset, {"screen suspend", "screen resume", "screen done"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forget({HotAction::area, HotAction::screen});
        Fields f {c.action};
        ShortcutField& field = f[c.action];
        QSignalSpy broadcasts(&AppNotifier::shared(), &AppNotifier::hotkeysChanged);
        click(field);
        QTest::keyClick(&field, c.key, c.modifiers);
        EXPECT_EQ(field.isRecording(), c.stillRecording);
        EXPECT_EQ(stored(c.action), c.storedAfter);
        EXPECT_EQ(field.text(), c.shown);
        EXPECT_EQ(f.log, c.log);
        // The broadcast goes with "done": one for a change, none when the press was refused or
        // cancelled.
        EXPECT_EQ(broadcasts.count(), c.log.contains(HotActions::rawValue(c.action) + " done") ? 1 : 0);
        // The first three cases are still recording here; ending them keeps the next case from
        // starting with another field current.
        field.end(false);
    }
}

TEST(ShortcutField, ClickingAnotherFieldEndsTheFirstUnchanged)
{
    forget({HotAction::area, HotAction::window});
    Fields f {HotAction::area, HotAction::window};
    QSignalSpy broadcasts(&AppNotifier::shared(), &AppNotifier::hotkeysChanged);
    click(f[HotAction::area]);
    click(f[HotAction::window]);
    EXPECT_FALSE(f[HotAction::area].isRecording());
    EXPECT_TRUE(f[HotAction::window].isRecording());
    EXPECT_EQ(f[HotAction::area].text(), "Ctrl+Shift+4");
    EXPECT_EQ(ShortcutField::current(), &f[HotAction::window]);
    // The first field resumes before the second suspends. In the other order the hot keys would be
    // live again while the second field records.
    EXPECT_EQ(f.log, (QStringList {"area suspend", "area resume", "window suspend"}));
    EXPECT_EQ(broadcasts.count(), 0);

    // Keys go to the recording field only.
    QTest::keyClick(&f[HotAction::area], Qt::Key_Escape);
    // The Escape was sent to the "area" field, yet it ended the recording in "window".
    EXPECT_FALSE(f[HotAction::window].isRecording());
    EXPECT_EQ(stored(HotAction::area), "<absent>");
}

TEST(ShortcutField, RecordingEndsWhenTheFieldGoesAway)
{
    forget({HotAction::area});
    {
        Fields f {HotAction::area};
        // The window must really be shown for hide() to mean anything, so these two settings keep
        // it from taking input or focus from whatever else is on the display.
        f.window.setWindowFlag(Qt::WindowTransparentForInput);
        f.window.setAttribute(Qt::WA_ShowWithoutActivating);
        f.window.show();
        click(f[HotAction::area]);
        f.window.hide(); // the settings window closes or shows another page
        EXPECT_FALSE(f[HotAction::area].isRecording());
        EXPECT_EQ(f.log, (QStringList {"area suspend", "area resume"}));
    }
    // Declared before the field because the callbacks write to it by reference, and the last
    // "resume" comes from the field's destructor.
    QStringList log;
    auto field = std::make_unique<ShortcutField>(
        HotAction::area, [&](bool on) { log << (on ? "suspend" : "resume"); }, [&] { log << "done"; });
    click(*field);
    field.reset(); // the list of fields is rebuilt
    EXPECT_EQ(log, (QStringList {"suspend", "resume"}));
    EXPECT_EQ(ShortcutField::current(), nullptr);
}

TEST(ShortcutField, TakesFreeCombinationsAwayFromOtherActions)
{
    // On true the rest is skipped here. The steps below grab keys, which would clash with other
    // test processes on a shared display.
    if (ranOnPrivateDisplay())
        return;
    forget({HotAction::area, HotAction::text, HotAction::timer, HotAction::voice});
    Fields f {HotAction::area, HotAction::text, HotAction::timer};
    QSignalSpy broadcasts(&AppNotifier::shared(), &AppNotifier::hotkeysChanged);

    // F6 alone is a shortcut: function keys need no modifier.
    click(f[HotAction::timer]);
    QTest::keyClick(&f[HotAction::timer], Qt::Key_F6);
    EXPECT_FALSE(f[HotAction::timer].isRecording());
    EXPECT_EQ(stored(HotAction::timer), "97:0");
    EXPECT_EQ(f[HotAction::timer].text(), "F6") << "a lone key shows without a joiner";

    // ⌃⇧4 on "text": "area" loses its built-in one, and its field shows that at once.
    click(f[HotAction::text]);
    QTest::keyClick(&f[HotAction::text], Qt::Key_4, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(stored(HotAction::text), "21:4608");
    EXPECT_EQ(stored(HotAction::area), "");
    EXPECT_EQ(f[HotAction::text].text(), "Ctrl+Shift+4");
    EXPECT_EQ(f[HotAction::area].text(), unset);
    // One broadcast for each recorded combination; taking Ctrl+Shift+4 away from "area" adds none
    // of its own.
    EXPECT_EQ(broadcasts.count(), 2);
    EXPECT_EQ(f.log,
        (QStringList {"timer suspend", "timer resume", "timer done", "text suspend", "text resume", "text done"}));
    // A field elsewhere (the settings list of another page) hears the broadcast too.
    ShortcutField other(HotAction::text, {}, {});
    // assign() only writes the preference. A field keeps its text until hotkeysChanged is emitted,
    // so code that calls assign() directly must emit it for open fields to follow.
    HotActions::assign(HotAction::text, KeyCombo {97, KeyCombo::option});
    EXPECT_EQ(other.text(), "Ctrl+Shift+4") << "no broadcast, no change";
    Q_EMIT AppNotifier::shared().hotkeysChanged();
    EXPECT_EQ(other.text(), "Alt+F6");
}

TEST(ShortcutField, RefusesACombinationAnotherProgramHolds)
{
    if (ranOnPrivateDisplay())
        return;
    forget({HotAction::voice, HotAction::allInOne});
    // Gives the combination an owner inside the application as well, to show that a refusal leaves
    // that owner alone. It is stored as 40:6144, from control 4096 plus option 2048.
    HotActions::assign(HotAction::allInOne, KeyCombo {40, KeyCombo::control | KeyCombo::option}); // ⌃⌥K
    Fields f {HotAction::voice};
    ShortcutField& field = f[HotAction::voice];

    // X keycodes fit in eight bits, so the cast loses nothing.
    const std::uint8_t keyK = static_cast<std::uint8_t>(*KeyMap::xKeycode(40));
    // X's own modifier bits, Control and Mod1, which is usually Alt; they differ from the bits in
    // KeyCombo.
    constexpr std::uint16_t xControl = 4, xAlt = 8;
    // Held in an optional so that reset() can end this client midway, which frees its grab.
    std::optional<OtherXClient> other(std::in_place);
    ASSERT_TRUE(other->grab(keyK, xControl | xAlt));

    click(field);
    QTest::keyClick(&field, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(field.isRecording()) << "it waits for another press";
    EXPECT_EQ(shownToastText(), taken);
    EXPECT_EQ(stored(HotAction::voice), "<absent>");
    // The check against other programs comes before anything is assigned, so neither action has
    // changed.
    EXPECT_EQ(stored(HotAction::allInOne), "40:6144");
    EXPECT_EQ(f.log, QStringList {"voice suspend"});

    // Once the other program lets go, the same combination is taken, and the old owner loses it.
    other.reset();
    QTest::keyClick(&field, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(field.isRecording());
    EXPECT_EQ(stored(HotAction::voice), "40:6144");
    EXPECT_EQ(stored(HotAction::allInOne), "");
    EXPECT_EQ(field.text(), "Ctrl+Alt+K");
    // The test grab was given back.
    OtherXClient third;
    // A grab by a new client succeeds only if no other client holds the combination, so this fails
    // if the field kept its trial grab.
    EXPECT_TRUE(third.grab(keyK, xControl | xAlt));
}

// Another program's grab (the window manager's Ctrl+Alt+Left) springs before any window hears
// the press, unless the field holds the keyboard: then the press comes to the field, which
// refuses it and waits on. However recording ends, the keyboard is let go.
TEST(ShortcutField, HoldsTheKeyboardWhileRecording)
{
    if (ranOnPrivateDisplay())
        return;
    forget({HotAction::voice});
    const std::uint8_t keyLeft = static_cast<std::uint8_t>(*KeyMap::xKeycode(123));
    constexpr std::uint16_t xControl = 4, xAlt = 8;
    OtherXClient other;
    ASSERT_TRUE(other.grab(keyLeft, xControl | xAlt));

    // The three ways out are a key, a loss of focus and a closed window. Each must let go of the
    // keyboard by itself.
    enum class Ending { escape, anotherWindow, windowCloses };
    for (const Ending ending : {Ending::escape, Ending::anotherWindow, Ending::windowCloses}) {
        SCOPED_TRACE(int(ending));
        Fields f {HotAction::voice};
        ShortcutField& field = f[HotAction::voice];
        f.window.show();
        f.window.activateWindow();
        // The key presses below come from outside through the X server, so the window has to be
        // active before recording starts.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
        // The other client lives through all three rounds and its count keeps growing, so each
        // round compares with its own start.
        const int pressesBefore = other.presses();
        // A notice left from the round before has the same text and would satisfy the wait below
        // before the new press arrived.
        if (QWidget* notice = Toast::current())
            Toast::dismiss(notice);

        click(field);
        EXPECT_TRUE(other.keyboardGrabbedElsewhere()) << "the field holds the keyboard";
        ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+Left")}));
        ASSERT_TRUE(XTools::waitUntil([] { return shownToastText() == taken; }));
        EXPECT_TRUE(field.isRecording()) << "it waits for another press";
        EXPECT_EQ(stored(HotAction::voice), "<absent>");
        // Gives a late press time to arrive; without the pause the unchanged count would prove
        // little.
        QTest::qWait(100);
        EXPECT_EQ(other.presses(), pressesBefore) << "the other program never heard it";

        QWidget elsewhere;
        switch (ending) {
        case Ending::escape:
            ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
            break;
        case Ending::anotherWindow:
            elsewhere.show();
            elsewhere.activateWindow();
            break;
        case Ending::windowCloses:
            f.window.close();
            break;
        }
        ASSERT_TRUE(XTools::waitUntil([&] { return !field.isRecording(); }));
        EXPECT_FALSE(other.keyboardGrabbedElsewhere()) << "the keyboard was let go";
        // The same press as before, now with no one holding the keyboard, so the other program's
        // grab must fire exactly once.
        ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+Left")}));
        EXPECT_TRUE(XTools::waitUntil([&] { return other.presses() == pressesBefore + 1; }))
            << "the other program's combination works again";
        EXPECT_EQ(stored(HotAction::voice), "<absent>");
    }
}

TEST(ShortcutField, ApplicationHotKeysAreDroppedWhileRecording)
{
    if (ranOnPrivateDisplay())
        return;
    forget({HotAction::area, HotAction::text, HotAction::window});
    QStringList routes;
    AppParts parts;
    // The routes only note their names, so the list shows which hot keys fired and in what order.
    parts.routes.selectArea = [&](std::optional<AfterShot>) { routes << "selectArea"; };
    parts.routes.captureText = [&] { routes << "captureText"; };
    parts.routes.captureWindow = [&] { routes << "captureWindow"; };
    AppDelegate delegate(std::move(parts));
    delegate.applyHotkeys();
    // Turns null once the delegate is gone, so the field's callbacks then do nothing.
    const QPointer<AppDelegate> weak(&delegate);

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* field = new ShortcutField(
        HotAction::text,
        [weak](bool on) {
            // Recording on drops the hot keys, recording off binds them again from the stored
            // values.
            if (weak)
                on ? weak->dropHotkeys() : weak->applyHotkeys();
        },
        [weak] {
            // A successful recording calls resume and then done, so applyHotkeys() runs twice in a
            // row and must cope with keys it has already bound.
            if (weak)
                weak->applyHotkeys();
        });
    layout->addWidget(field);
    // A window shortcut on the very combination to be recorded. It must stay at 0, which shows
    // that the field gets the press before Qt's shortcut handling uses it up.
    int windowShortcut = 0;
    QObject::connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+4")), &window), &QShortcut::activated,
        [&] { ++windowShortcut; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    click(*field);
    EXPECT_TRUE(delegate.boundHotkeys().empty());
    // The press reaches the window instead of the area hot key, and the field takes it.
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+4")}));
    ASSERT_TRUE(XTools::waitUntil([&] { return !field->isRecording(); }));
    EXPECT_EQ(stored(HotAction::text), "21:4608");
    EXPECT_EQ(windowShortcut, 0);
    // Leaves time for a hot key that fired by mistake to reach its route before the list is
    // checked.
    QTest::qWait(200);
    EXPECT_TRUE(routes.isEmpty()) << routes.join(", ").toStdString();

    // Afterwards the hot keys are back, with the new combination.
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+4")}));
    ASSERT_TRUE(XTools::waitUntil([&] { return !routes.isEmpty(); }));
    // "text" took the combination from "area", so the press runs captureText and selectArea stays
    // silent.
    EXPECT_EQ(routes, QStringList {"captureText"});

    // Turning to another window ends recording, so the hot keys do not stay dropped.
    routes.clear();
    click(*field);
    EXPECT_TRUE(delegate.boundHotkeys().empty());
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    // Recording ends on the loss of focus, so the other window must really become active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    ASSERT_TRUE(XTools::waitUntil([&] { return !field->isRecording(); }));
    EXPECT_EQ(stored(HotAction::text), "21:4608");
    // The built-in combination of "window", untouched by this test; it firing shows that the whole
    // set was bound again, not just the recorded action.
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+5")}));
    ASSERT_TRUE(XTools::waitUntil([&] { return !routes.isEmpty(); }));
    EXPECT_EQ(routes, QStringList {"captureWindow"});
}
