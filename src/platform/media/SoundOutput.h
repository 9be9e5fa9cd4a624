#pragma once

#include <QAudio>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct MediaComposition;
class PlayerClock;
class QAudioSink;
class QIODevice;
class SoundRing;

// The player's sound device, on a thread of its own so that a busy main thread never starves
// it, and so that opening a stream (which may take the sound server a while) never holds the
// main thread. It plays what the ring holds and tells the clock where the sound the device has
// played stands: frames handed over minus what the device still buffers. An underflow is
// ridden out (the stream keeps going); a stream that fails or stops moving is restarted at the
// clock's position; only when no device is left does the clock run on by itself until the
// next play. A sound that starts after the clock went on without it starts at the clock's
// time. Each start belongs to one run of the clock: once the player has given the clock a
// newer order, the stream of the older run closes and reports nothing more.
// Every call after construction runs on the object's own thread, except figures() and the
// test holds.
class SoundOutput final : public QObject {
    Q_OBJECT
public:
    SoundOutput(std::shared_ptr<SoundRing> ring, std::shared_ptr<PlayerClock> clock);
    ~SoundOutput() override;

    // Opens the default output and plays `item` from timeline second `seconds` for the clock's
    // run `run` (nothing when that run is over already). The clock waits for the first sound.
    void start(double seconds, quint64 run, std::shared_ptr<const MediaComposition> item);
    // Closes the stream; the ring lets its item go.
    void stop();

    // What happened to the device since the object was made.
    struct Figures {
        int underflows = 0;
        int restarts = 0;
        int lost = 0;
    };
    Figures figures() const;
    // For tests: the feed hands nothing over for `ms`, as if this thread were held up.
    void stallFeed(int ms);
    // For tests: every opening of the device first runs `gate` on this object's thread, which
    // may hold it there as a slow sound server would.
    void holdOpening(std::function<void()> gate);

private Q_SLOTS:
    void noteState();

private:
    void publish();
    void feed();
    bool open();
    void close();
    void restartStream();

    std::shared_ptr<SoundRing> m_ring;
    std::shared_ptr<PlayerClock> m_clock;
    quint64 m_run = 0;
    QTimer m_publisher;
    QAudioSink* m_sink = nullptr;
    QIODevice* m_feed = nullptr;
    int m_bytesPerFrame = 8;
    bool m_float = true;
    std::vector<float> m_samples;
    std::vector<char> m_pending; // taken from the ring, not yet taken by the stream
    qint64 m_lastPlayed = -1;
    std::chrono::steady_clock::time_point m_lastMove;
    std::chrono::steady_clock::time_point m_opened;
    int m_restartsThisRun = 0;
    std::atomic<int> m_underflows = 0;
    std::atomic<int> m_restarts = 0;
    std::atomic<int> m_lost = 0;
    std::shared_ptr<std::atomic<int>> m_stallMs = std::make_shared<std::atomic<int>>(0);
    std::mutex m_gateMutex;
    std::function<void()> m_openingGate;
};
