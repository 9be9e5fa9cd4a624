#pragma once

#include <QObject>

#include <memory>

class EscapeWatchBackend;

// Notices the Escape key pressed anywhere on the desktop, also while another program has
// the keyboard, without taking the key from it. It listens to raw key presses (XInput 2),
// compares each key with Escape's position and drops it at once:
// nothing it sees is kept. Make one only for as long as it is needed; destroying it stops
// the listening, and a press noticed just before is then never reported.
//
// Create and destroy on the main thread; `escapePressed` arrives there.
class EscapeWatch : public QObject {
    Q_OBJECT
public:
    explicit EscapeWatch(QObject* parent = nullptr);
    ~EscapeWatch() override;

    // Whether the X server answered and offers raw key events.
    bool isListening() const;

Q_SIGNALS:
    // `serverTime`: the X server's time of the press, as Qt's key events carry it.
    void escapePressed(quint32 serverTime);

private:
    std::unique_ptr<EscapeWatchBackend> backend;
};
