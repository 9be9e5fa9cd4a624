// What the key overlay shows for each press, how typed runs grow, and where its pill sits.
#include "recording/KeyOverlay.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "platform/KeyMap.h"
#include "recording/KeyOverlayPill.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t ctrl = KeyMap::control;
constexpr std::uint32_t alt = KeyMap::option;
constexpr std::uint32_t shift = KeyMap::shift;
constexpr std::uint32_t super = KeyMap::command;

RawKeyPress key(
    std::optional<std::uint32_t> code, std::uint32_t modifiers, const QString& text, const QString& bare = {})
{
    RawKeyPress press;
    press.keyCode = code;
    press.modifiers = modifiers;
    press.text = text;
    press.bareText = bare.isEmpty() ? text.toLower() : bare;
    return press;
}

// Letters by their place: c 8, e 14, s 1, h 4; space 49, Return 36.
RawKeyPress letter(std::uint32_t code, const QString& text)
{
    return key(code, 0, text);
}

} // namespace

TEST(KeyOverlayDescribe, CombinationsSpecialKeysAndTyping)
{
    struct Case {
        const char* name;
        RawKeyPress press;
        bool allKeys;
        std::optional<QString> text;
        bool plain;
    };
    const Case cases[] = {
        {"Ctrl+C", key(8, ctrl, QString(), QStringLiteral("c")), false, QStringLiteral("Ctrl+C"), false},
        {"c alone in mode 1", letter(8, QStringLiteral("c")), false, std::nullopt, false},
        {"Return alone", key(36, 0, QString()), false, QStringLiteral("↩"), false},
        {"Alt+e upper-cased", key(14, alt, QString(), QStringLiteral("e")), false, QStringLiteral("Alt+E"), false},
        {"Super+space", key(49, super, QStringLiteral(" ")), false, QStringLiteral("Super+Пробел"), false},
        {"Shift+Return", key(36, shift, QString()), false, QStringLiteral("Shift+↩"), false},
        {"order of modifiers", key(21, ctrl | alt | shift | super, QString(), QStringLiteral("4")), false,
            QStringLiteral("Ctrl+Alt+Shift+Super+4"), false},
        {"F5 and arrows", key(96, 0, QString()), false, QStringLiteral("F5"), false},
        {"Ctrl+Left", key(123, ctrl, QString()), false, QStringLiteral("Ctrl+←"), false},
        // Under a Russian layout the shortcut still reads by the key's place.
        {"Ctrl+С under ru", key(8, ctrl, QString(), QStringLiteral("с")), false, QStringLiteral("Ctrl+C"), false},
        {"typed letter", letter(4, QStringLiteral("h")), true, QStringLiteral("h"), true},
        {"Shift+letter is typing", key(4, shift, QStringLiteral("H")), true, QStringLiteral("H"), true},
        {"Cyrillic typing", letter(4, QStringLiteral("р")), true, QStringLiteral("р"), true},
        {"space in typing", key(49, 0, QStringLiteral(" ")), true, QStringLiteral(" "), true},
        {"lone Shift", key(std::nullopt, 0, QString()), true, std::nullopt, false},
        {"Shift while Ctrl held", key(std::nullopt, ctrl, QString()), true, std::nullopt, false},
        {"key outside the table with Ctrl", key(std::nullopt, ctrl, QString(), QStringLiteral("ß")), false,
            QStringLiteral("Ctrl+SS"), false},
    };
    for (const Case& c : cases) {
        const std::optional<KeyOverlay::KeyText> described = KeyOverlay::describe(c.press, c.allKeys);
        ASSERT_EQ(described.has_value(), c.text.has_value()) << c.name;
        if (described) {
            EXPECT_EQ(described->text, *c.text) << c.name;
            EXPECT_EQ(described->plain, c.plain) << c.name;
        }
    }
}

TEST(KeyOverlayTyping, RunsJoinCutAndRestart)
{
    PrefStore::shared().set(PrefKey::recKeys, 2);
    qint64 now = 0;
    KeyOverlay overlay([&] { return now; });
    overlay.focusedClass = [] { return QStringList {QStringLiteral("xterm"), QStringLiteral("XTerm")}; };

    for (const char* c : {"h", "e", "l", "l", "o"}) {
        overlay.handle(letter(4, QString::fromLatin1(c)));
        now += 150;
    }
    EXPECT_EQ(overlay.typed(), QStringLiteral("hello"));
    overlay.handle(key(49, 0, QStringLiteral(" ")));
    overlay.handle(letter(4, QStringLiteral("w")));
    EXPECT_EQ(overlay.typed(), QStringLiteral("hello w"));

    now += 1200; // a pause of 1.2 s starts a new run
    overlay.handle(letter(4, QStringLiteral("x")));
    EXPECT_EQ(overlay.typed(), QStringLiteral("x"));

    // A combination replaces the run; the next letter starts a new one.
    overlay.handle(key(1, ctrl, QString(), QStringLiteral("s")));
    EXPECT_EQ(overlay.typed(), QStringLiteral("Ctrl+S"));
    now += 10;
    overlay.handle(letter(4, QStringLiteral("a")));
    EXPECT_EQ(overlay.typed(), QStringLiteral("a"));

    // A long run keeps the last 24 characters before the new one.
    for (int i = 0; i < 40; ++i) {
        now += 10;
        overlay.handle(letter(4, QString(QChar('a' + i % 26))));
    }
    EXPECT_EQ(overlay.typed().size(), 25);
    EXPECT_TRUE(overlay.typed().endsWith(QStringLiteral("n")));

    overlay.stop();
    EXPECT_TRUE(overlay.typed().isEmpty());
    PrefStore::shared().remove(PrefKey::recKeys);
}

TEST(KeyOverlayTyping, IgnoredPresses)
{
    PrefStore::shared().set(PrefKey::recKeys, 2);
    qint64 now = 0;
    KeyOverlay overlay([&] { return now; });
    QStringList focused {QStringLiteral("gedit"), QStringLiteral("Gedit")};
    overlay.focusedClass = [&] { return focused; };

    RawKeyPress repeated = key(125, 0, QString());
    repeated.repeat = true;
    overlay.handle(repeated);
    EXPECT_TRUE(overlay.typed().isEmpty()) << "a held key repeats";

    RawKeyPress taken = key(8, ctrl, QString(), QStringLiteral("c"));
    taken.keyboardTaken = true;
    overlay.handle(taken);
    EXPECT_TRUE(overlay.typed().isEmpty()) << "another program holds the keyboard";

    overlay.setPaused(true);
    overlay.handle(key(36, 0, QString()));
    EXPECT_TRUE(overlay.typed().isEmpty()) << "paused";
    overlay.setPaused(false);

    // A password prompt has the focus: typing stays hidden, shortcuts show.
    focused = {QStringLiteral("pinentry-gtk-2"), QStringLiteral("Pinentry-gtk-2")};
    overlay.handle(letter(4, QStringLiteral("s")));
    EXPECT_TRUE(overlay.typed().isEmpty());
    overlay.handle(key(36, 0, QString()));
    EXPECT_EQ(overlay.typed(), QStringLiteral("↩"));

    // Mode 1 shows no typing anywhere.
    focused = {QStringLiteral("gedit")};
    PrefStore::shared().set(PrefKey::recKeys, 1);
    overlay.handle(letter(4, QStringLiteral("q")));
    EXPECT_EQ(overlay.typed(), QStringLiteral("↩"));
    PrefStore::shared().remove(PrefKey::recKeys);
}

TEST(KeyOverlayTyping, SecretEntryPrograms)
{
    struct Case {
        QStringList windowClass;
        bool secret;
    };
    const Case cases[] = {
        {{QStringLiteral("pinentry"), QStringLiteral("Pinentry")}, true},
        {{QStringLiteral("pinentry-qt"), QStringLiteral("pinentry-qt")}, true},
        {{QStringLiteral("keepassxc"), QStringLiteral("KeePassXC")}, true},
        {{QStringLiteral("gcr-prompter"), QStringLiteral("Gcr-prompter")}, true},
        {{QStringLiteral("pinentryish"), QStringLiteral("Other")}, false},
        {{QStringLiteral("xterm"), QStringLiteral("XTerm")}, false},
        {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyOverlay::isSecretEntry(c.windowClass), c.secret) << c.windowClass.join(',').toStdString();
}

TEST(KeyOverlayPillGeometry, WindowAndPill)
{
    struct Case {
        QRect recorded;
        QRect window;
    };
    const Case cases[] = {
        {QRect(100, 100, 300, 50), QRect(100, 100, 300, 50)},   // low area: no lift
        {QRect(0, 0, 1000, 600), QRect(140, 512, 720, 64)},     // lifted by 24
        {QRect(-1280, 40, 400, 70), QRect(-1280, 40, 400, 64)}, // lifted by what is left: 6
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyOverlayPill::frameFor(c.recorded), c.window) << c.recorded.x() << "," << c.recorded.width();

    EXPECT_EQ(KeyOverlayPill::pillRect(QSize(720, 64), 100), QRect(288, 0, 144, 64));
    // Wider than the window allows: the text gets the window less its margins.
    EXPECT_EQ(KeyOverlayPill::pillRect(QSize(300, 50), 1000), QRect(0, 0, 300, 50));
}

TEST(KeyOverlayPillGeometry, KeepsClearOfTheControlBar)
{
    // A 1920 × 1080 screen recorded whole; its control bar, 52 high, centred 24 above the
    // bottom of the usable area (a 24-pixel panel below it here).
    const QRect screen(0, 0, 1920, 1080);
    const QRect bar(800, 980, 320, 52);
    struct Case {
        const char* what;
        QRect recorded;
        QList<QRect> keepClear;
        QRect window;
    };
    const Case cases[] = {
        {"no bar", screen, {}, QRect(600, 992, 720, 64)},
        {"bar under the pill: the pill sits 8 above it", screen, {bar}, QRect(600, 908, 720, 64)},
        {"bar dragged aside", screen, {QRect(20, 980, 320, 52)}, QRect(600, 992, 720, 64)},
        {"bar just touching the pill's edge", screen, {QRect(1320, 980, 320, 52)}, QRect(600, 992, 720, 64)},
        {"an area well above the bar", QRect(400, 100, 1000, 600), {bar}, QRect(540, 612, 720, 64)},
        {"an area whose bottom the bar covers", QRect(400, 500, 1000, 520), {bar}, QRect(540, 908, 720, 64)},
        // No room above the bar inside the area: the pill stays in the recorded picture.
        {"a low area over the bar", QRect(700, 960, 600, 90), {bar}, QRect(700, 960, 600, 64)},
        {"two bars, the second in the way after the first lift", screen, {bar, QRect(900, 900, 200, 40)},
            QRect(600, 828, 720, 64)},
        {"an empty rectangle is nothing", screen, {QRect(900, 1000, 0, 0)}, QRect(600, 992, 720, 64)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyOverlayPill::frameFor(c.recorded, c.keepClear), c.window) << c.what;
}
