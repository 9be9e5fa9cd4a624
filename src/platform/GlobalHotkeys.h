#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>

class GlobalHotkeysBackend;

// System-wide key combinations. Each registration grabs its key (found by position through
// KeyMap, so any keyboard layout works) on the X root window for every state of Caps Lock
// and Num Lock. A press is reported once however long the key is held: the server's
// auto-repeat is filtered. While one of our own popup menus holds the keyboard, its key
// presses are matched against the registrations instead, so shortcuts keep working there.
//
// Call on the main thread. Presses are stamped on arrival by a listener thread and reported
// through `pressed` on the main thread.
class GlobalHotkeys : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    // The one instance, owned by the application object.
    static GlobalHotkeys& shared();

    // Whether an X server answered, so that combinations can be grabbed at all.
    bool isAvailable() const;

    // Grabs the combination (a KeyCombo key code and modifier bits) under `id`, which
    // `pressed` reports. False, with nothing grabbed, when another program holds the
    // combination, an earlier registration of this process has it, the key code has no key
    // or no X server answers.
    bool add(std::uint32_t id, std::uint32_t keyCode, std::uint32_t modifiers);
    // Releases the grabs of `id`; an unknown id does nothing.
    void remove(std::uint32_t id);

Q_SIGNALS:
    // A registered combination was pressed; `pressedAt` is when the press reached us.
    void pressed(std::uint32_t id, GlobalHotkeys::Clock::time_point pressedAt);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit GlobalHotkeys(QObject* parent);
    ~GlobalHotkeys() override;

    std::unique_ptr<GlobalHotkeysBackend> backend;
};
