#pragma once

#include "app/controls/HoverControl.h"
#include "app/hotkeys/HotAction.h"

#include <functional>
#include <memory>

class QKeyEvent;

// The field that rebinds one action's global shortcut, 158 × 26. It shows the combination
// ("Ctrl+Shift+4") or "Задать" when there is none. A click starts recording ("Нажмите сочетание…"
// in coral): any other recording field ends unchanged, the application's hot keys are
// dropped through `suspend(true)` so the press reaches us and our own grabs do not block the
// test below, and every key press in the application comes here and goes nowhere else (the
// window's own shortcuts do not fire). The field holds the whole keyboard meanwhile, so a
// combination another program has grabbed comes here too instead of springing its grab.
//
// While recording: Backspace or Delete clears the shortcut; Escape ends without a change; a
// key without ⌘, ⌥ or ⌃ (other than F1–F12) beeps and keeps recording; anything else is
// grabbed system-wide for a moment to see whether it is free. Free: it is stored (and taken
// from any action that had it) and recording ends. Taken by another program: the toast
// "Это сочетание занято другой программой" and recording goes on.
//
// Recording also ends, unchanged, when the field is hidden or destroyed (its window closes
// or switches page) and when its window stops being the active one, so the hot keys never
// stay dropped while the user works elsewhere. When it ends, `suspend(false)` runs; after a
// change AppNotifier::hotkeysChanged is emitted, every field shows the result, and `done`
// runs. Main thread only.
class ShortcutField : public HoverControl {
    Q_OBJECT
public:
    ShortcutField(
        HotAction action, std::function<void(bool)> suspend, std::function<void()> done, QWidget* parent = nullptr);
    ~ShortcutField() override;

    HotAction action() const { return m_action; }
    bool isRecording() const { return m_monitor != nullptr; }
    // The field that is recording now, or nullptr.
    static ShortcutField* current();

    // Stops recording (nothing when not recording).
    void end(bool changed);
    // Shows the stored combination again.
    void refresh();
    // What the field shows now.
    QString text() const { return m_text; }

    static constexpr int fieldWidth = 158;
    static constexpr int fieldHeight = 26;

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class KeyMonitor;

    void begin();
    void handle(const QKeyEvent& event);
    void letKeyboardGo();

    HotAction m_action;
    std::function<void(bool)> m_suspend;
    std::function<void()> m_done;
    std::unique_ptr<KeyMonitor> m_monitor;
    bool m_holdsKeyboard = false;
    QString m_text;
    enum class Tone { prompt, combination, none } m_tone = Tone::none;
};
