#pragma once

#include "platform/PasswordFocus.h"
#include "platform/RawInput.h"
#include "recording/KeyOverlayPill.h"
#include "recording/RecordTarget.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

// Shows the keys pressed during an area or screen recording in a dark pill at the bottom of
// the recorded area, so that viewers see the shortcuts used. "rec.keys" picks what shows:
// 0 nothing, 1 combinations and special keys, 2 plain typing too. Combinations read the Linux
// way: Ctrl+, Alt+, Shift+, Super+ in that order, then the key ("Ctrl+C", "Shift+↩",
// "Super+Пробел"); the letter of a combination is the key's place on a US keyboard, as the
// shortcuts themselves go, and typed text is what the current layout types.
//
// Nothing typed is ever kept beyond the pill's text, and stop() clears that. Nothing shows
// while another program holds the whole keyboard (password prompts, screen lockers) or while
// a password field has the focus as far as the accessibility bus tells (PasswordFocus), and
// no plain typing shows while a known password or key program has the focus. The focus is
// followed for as long as "rec.keys" is on, recordings or not, so that a field focused before
// a recording starts is known.
//
// The pill keeps clear of the recording's control bar: where the two would overlap, the pill
// sits above the bar.
//
// The delegate owns one for the whole run: prepare() just before a recording starts (its
// window id goes to the recorder, which keeps that window in the picture), start() once the
// recording runs, setPaused() with the recorder's pauses, stop() when the recording interface
// closes. Main thread only.
class KeyOverlay : public QObject {
    Q_OBJECT
public:
    // `clockMs`: a monotonic clock in milliseconds for typed runs; none: the real one.
    explicit KeyOverlay(std::function<qint64()> clockMs = {});
    ~KeyOverlay() override;

    // Makes the pill's window for `target` (closing a previous one) and returns its X window
    // id; none when "rec.keys" is below 1, the target is a window or its screen is unknown.
    std::optional<quint32> prepare(const RecordTarget& target);
    // Starts listening when prepared. Without raw key events from the window system it shows
    // a notice instead, and this recording shows no keys.
    void start();
    // Stops listening, closes the pill and forgets the text. Harmless when repeated.
    void stop();
    void setPaused(bool paused) { isPaused = paused; }
    bool paused() const { return isPaused; }

    struct KeyText {
        QString text;
        bool plain = false; // typed text rather than a combination or a special key
    };
    // What a press shows; none for a press that shows nothing (a plain key unless `allKeys`,
    // a lone modifier).
    static std::optional<KeyText> describe(const RawKeyPress& press, bool allKeys);
    // Whether a window of this WM_CLASS is a program that asks for passwords or keys.
    static bool isSecretEntry(const QStringList& windowClass);

    // Takes one key press: decides the text and shows it.
    void handle(const RawKeyPress& press);

    // The text shown last (a run of typed characters or one combination).
    QString typed() const { return typedText; }
    KeyOverlayPill* pill() const { return window.data(); }
    bool isListening() const { return input != nullptr; }

    // Tests only: the focused window's class, instead of asking the window system.
    std::function<QStringList()> focusedClass;
    // The watch of password fields; none while "rec.keys" is off.
    PasswordFocus* passwordFocus() const { return passwords.data(); }

private:
    void show(const QString& text);
    // Starts or ends the watch of password fields as "rec.keys" says.
    void followPasswords();
    // Moves the pill's window where it belongs now (the control bar may have moved).
    void place();

    QRect recorded; // the recorded rectangle in Qt global coordinates
    QPointer<PasswordFocus> passwords;

    std::function<qint64()> clock;
    bool isPaused = false;
    QPointer<KeyOverlayPill> window;
    QPointer<RawInput> input;
    QTimer hideTimer;
    QString typedText;
    std::optional<qint64> typedAt; // none: the distant past
};
