#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class PlayerClock;
class SoundPlayback;
class SoundRing;

// The player's sound device, on a thread of its own so that a busy main thread never starves
// it. It plays what the ring holds and tells the clock where the sound the device has played
// stands: frames handed over minus what the device still buffers. An underflow is ridden out
// (the stream keeps going); a stream that fails or stops moving is restarted at the clock's
// position; only when no device is left does the clock run on by itself, from where it stands,
// until the next play.
// Each stream is a connection of its own to the sound server, so a play after the server was
// away finds it again. Every call after construction runs on the object's own thread.
class SoundOutput final : public QObject {
    Q_OBJECT
public:
    SoundOutput(std::shared_ptr<SoundRing> ring, std::shared_ptr<PlayerClock> clock);
    ~SoundOutput() override;

    // Opens the default output and plays the ring for the clock's `order` (the ring has been
    // restarted for it, the clock waits for the sound). An order that is over when its turn
    // comes opens nothing.
    Q_INVOKABLE void start(quint64 order);
    Q_INVOKABLE void stop();

    // What happened to the device since the object was made.
    struct Figures {
        int underflows = 0;
        int restarts = 0;
        int lost = 0;
        int opened = 0; // streams opened
    };
    Figures figures() const;
    // For tests: the feed hands nothing over for `ms`, as if this thread were held up; the
    // next opening of a stream takes `ms` longer, as with a slow sound server.
    void stallFeed(int ms);
    void stallOpening(int ms);

private:
    void publish();
    void feed();
    bool open();
    void close();
    void settle();
    void exclusively(void (SoundOutput::*work)());
    void reopen();
    void openAfresh();

    // The last order not yet carried out: a start for the clock's order, or a stop.
    struct Order {
        bool start = false;
        quint64 clockOrder = 0;
    };
    std::optional<Order> m_next;
    bool m_settling = false;

    std::shared_ptr<SoundRing> m_ring;
    std::shared_ptr<PlayerClock> m_clock;
    QTimer m_publisher;
    std::unique_ptr<SoundPlayback> m_playback;
    std::vector<float> m_samples;
    quint64 m_order = 0;
    bool m_feeding = true; // the ring's sound goes to the device; silence while it does not
    qint64 m_handed = 0;   // frames handed to the stream since it opened
    qint64 m_ringBase = 0; // frames handed before the ring's run began
    qint64 m_lastPlayed = -1;
    std::chrono::steady_clock::time_point m_lastMove;
    int m_restartsThisRun = 0;
    std::atomic<int> m_underflows = 0;
    std::atomic<int> m_restarts = 0;
    std::atomic<int> m_lost = 0;
    std::atomic<int> m_opened = 0;
    std::atomic<int> m_stallMs = 0;
    std::atomic<int> m_stallOpeningMs = 0;
};
