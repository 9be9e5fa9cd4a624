#include "recording/KeyOverlay.h"

#include "app/controls/Toast.h"
#include "app/hotkeys/KeyCombo.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/ScreenLayout.h"
#include "platform/KeyMap.h"
#include "platform/Screens.h"
#include "recording/KeyOverlayPill.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <array>

namespace {

constexpr int shownMs = 1500;
// Typed characters closer together than this make one run.
constexpr qint64 runGapMs = 1200;
constexpr qsizetype runKeep = 24;
constexpr std::uint32_t spaceKey = 49;

struct Label {
    std::uint16_t keyCode;
    const char* text;
};

// clang-format off
constexpr std::array<Label, 26> specialKeys {{
    {36, "↩"}, {76, "⌅"}, {48, "⇥"}, {53, "Esc"}, {51, "⌫"}, {117, "⌦"},
    {123, "←"}, {124, "→"}, {125, "↓"}, {126, "↑"},
    {115, "Home"}, {119, "End"}, {116, "PgUp"}, {121, "PgDn"},
    {122, "F1"}, {120, "F2"}, {99, "F3"}, {118, "F4"}, {96, "F5"}, {97, "F6"},
    {98, "F7"}, {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"},
}};

// Programs that ask for passwords, passphrases or keys (WM_CLASS instance or class, lower case).
constexpr std::array secretEntryPrograms {
    "pinentry", "gcr-prompter", "gnome-keyring-prompt", "ssh-askpass", "x11-ssh-askpass",
    "gnome-ssh-askpass", "ksshaskpass", "lxqt-openssh-askpass", "polkit-gnome-authentication-agent-1",
    "polkit-kde-authentication-agent-1", "polkit-mate-authentication-agent-1", "lxpolkit",
    "lxqt-policykit-agent", "keepassxc", "keepass2", "keepass", "bitwarden", "1password",
    "kwalletd5", "kwalletd6", "kwalletmanager5", "seahorse", "xscreensaver", "i3lock",
    "xsecurelock", "light-locker", "slock",
};
// clang-format on

const char* specialLabel(std::optional<std::uint32_t> keyCode)
{
    if (!keyCode)
        return nullptr;
    for (const Label& label : specialKeys) {
        if (label.keyCode == *keyCode)
            return label.text;
    }
    return nullptr;
}

// The recorded rectangle in Qt's global coordinates.
std::optional<QRect> recordedRect(const RecordTarget& target)
{
    const ScreenLayout layout = ScreenLayout::current();
    const QPointF origin = -layout.captureFromQt(QRectF()).topLeft();
    switch (target.kind) {
    case RecordTarget::Kind::area:
        return layout.captureFromDesktop(target.rect).translated(origin).toRect();
    case RecordTarget::Kind::screen:
        for (const ScreenInfo& screen : layout.screens()) {
            if (screen.name == target.screen)
                return screen.frame;
        }
        return std::nullopt;
    case RecordTarget::Kind::window:
        return std::nullopt;
    }
    return std::nullopt;
}

// Where the recording's control bar is on screen; none while it is hidden.
std::optional<QRect> controlBar()
{
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName() == QLatin1String("recordControls"))
            return window->geometry();
    }
    return std::nullopt;
}

} // namespace

KeyOverlay::KeyOverlay(std::function<qint64()> clockMs)
    : clock(std::move(clockMs))
{
    if (!clock) {
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        clock = [elapsed] { return elapsed->elapsed(); };
    }
    hideTimer.setSingleShot(true);
    hideTimer.setInterval(shownMs);
    connect(&hideTimer, &QTimer::timeout, this, [this] {
        if (window)
            window->fadeOut();
    });
    followPasswords();
}

KeyOverlay::~KeyOverlay()
{
    stop();
}

std::optional<quint32> KeyOverlay::prepare(const RecordTarget& target)
{
    stop();
    followPasswords();
    if (PrefStore::shared().intValue(PrefKey::recKeys) < 1)
        return std::nullopt;
    const std::optional<QRect> area = recordedRect(target);
    if (!area || area->isEmpty())
        return std::nullopt;
    recorded = *area;
    window = new KeyOverlayPill;
    place();
    window->show();
    window->raise();
    return quint32(window->winId());
}

void KeyOverlay::start()
{
    if (!window)
        return;
    isPaused = false;
    delete input.data();
    auto* listening = new RawInput(RawInput::keys, this);
    if (!listening->isListening()) {
        delete listening;
        Toast::show(QStringLiteral("Клавиши не покажутся: X-сервер не сообщает о нажатиях (нет расширения XInput 2)"));
        return;
    }
    input = listening;
    connect(input, &RawInput::keyPressed, this, &KeyOverlay::handle);
}

void KeyOverlay::stop()
{
    delete input.data();
    hideTimer.stop();
    if (window) {
        window->close();
        delete window.data();
    }
    typedText.clear();
}

std::optional<KeyOverlay::KeyText> KeyOverlay::describe(const RawKeyPress& press, bool allKeys)
{
    const std::uint32_t m = press.modifiers;
    const bool combination = m & (KeyMap::control | KeyMap::option | KeyMap::command);
    const char* label = specialLabel(press.keyCode);
    QString key;
    if (combination) {
        if (label) {
            key = QString::fromUtf8(label);
        } else if (press.keyCode == spaceKey) {
            key = QStringLiteral("Пробел");
        } else if (press.keyCode) {
            // Shortcuts go by the key's place, so the letter is the US one under any layout.
            key = KeyCombo {*press.keyCode, 0}.keyName();
            if (key.startsWith(QLatin1Char('#')))
                key = press.bareText.toUpper();
        } else {
            key = press.bareText.toUpper();
        }
    } else if (label) {
        key = QString::fromUtf8(label);
    } else if (!allKeys) {
        return std::nullopt;
    } else if (press.keyCode == spaceKey) {
        key = QStringLiteral(" ");
    } else {
        key = press.text;
    }
    if (key.isEmpty())
        return std::nullopt;
    if (!combination && !label)
        return KeyText {key, true};
    // The order a PC keyboard's combinations are written in.
    QString text;
    if (m & KeyMap::control)
        text += QStringLiteral("Ctrl+");
    if (m & KeyMap::option)
        text += QStringLiteral("Alt+");
    if (m & KeyMap::shift)
        text += QStringLiteral("Shift+");
    if (m & KeyMap::command)
        text += QStringLiteral("Super+");
    return KeyText {text + key, false};
}

bool KeyOverlay::isSecretEntry(const QStringList& windowClass)
{
    for (const QString& name : windowClass) {
        const QString lower = name.toLower();
        for (const char* program : secretEntryPrograms) {
            const QLatin1String known(program);
            // "pinentry-gtk-2", "pinentry-qt" …: the family shares its first word.
            if (lower == known || lower.startsWith(known + QLatin1Char('-')))
                return true;
        }
    }
    return false;
}

void KeyOverlay::handle(const RawKeyPress& press)
{
    if (isPaused || press.repeat || press.keyboardTaken)
        return;
    if (passwords && passwords->isPasswordFocused())
        return;
    const bool allKeys = PrefStore::shared().intValue(PrefKey::recKeys) == 2;
    const std::optional<KeyText> described = describe(press, allKeys);
    if (!described)
        return;
    const qint64 now = clock();
    if (described->plain) {
        const QStringList focused = focusedClass ? focusedClass() : RawInput::focusedWindowClass();
        if (isSecretEntry(focused))
            return;
        if (typedAt && now - *typedAt < runGapMs && !typedText.isEmpty())
            typedText = typedText.right(runKeep) + described->text;
        else
            typedText = described->text;
        typedAt = now;
    } else {
        typedText = described->text;
        typedAt.reset();
    }
    show(typedText);
}

void KeyOverlay::followPasswords()
{
    const bool wanted = PrefStore::shared().intValue(PrefKey::recKeys) >= 1;
    if (wanted && !passwords)
        passwords = new PasswordFocus(this);
    else if (!wanted && passwords)
        delete passwords.data();
}

void KeyOverlay::place()
{
    if (!window)
        return;
    QList<QRect> keepClear;
    if (const std::optional<QRect> bar = controlBar())
        keepClear << *bar;
    const QRect frame = KeyOverlayPill::frameFor(recorded, keepClear);
    if (window->geometry() != frame)
        window->setGeometry(frame);
}

void KeyOverlay::show(const QString& text)
{
    if (!window)
        return;
    place();
    window->showText(text);
    hideTimer.start();
}
