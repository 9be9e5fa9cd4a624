#include "platform/media/SoundOutput.h"

#include "platform/SoundPlayback.h"
#include "platform/media/AudioMixer.h"
#include "platform/media/PlayerClock.h"
#include "platform/media/SoundRing.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Long enough to ride out a busy machine's late wake-ups; the clock leaves it out.
constexpr int bufferUs = 150'000;
// A sound server that has not given a stream within this long counts as gone (one stopped or
// swamped): the picture has long run on alone, and the next play tries again.
constexpr int longestOpeningMs = 5000;
// A stream that has played nothing for this long is stuck and is opened again. A sound server
// may hold a stream back for its own latency first (a null or network sink renders seconds
// ahead), so only a standstill well past any sink's latency counts.
constexpr auto longestStart = std::chrono::milliseconds(3000);
constexpr auto longestStandstill = std::chrono::milliseconds(3000);
// Restarts in one run before the device counts as gone.
constexpr int mostRestarts = 5;

} // namespace

SoundOutput::SoundOutput(std::shared_ptr<SoundRing> ring, std::shared_ptr<PlayerClock> clock)
    : m_ring(std::move(ring))
    , m_clock(std::move(clock))
    , m_publisher(this)
{
    m_publisher.setInterval(5);
    m_publisher.setTimerType(Qt::PreciseTimer);
    connect(&m_publisher, &QTimer::timeout, this, &SoundOutput::publish);
}

SoundOutput::~SoundOutput()
{
    m_settling = true; // orders handled while the stream closes are for an object that goes
    close();
}

void SoundOutput::start(quint64 order)
{
    m_next = Order {true, order};
    settle();
}

void SoundOutput::stop()
{
    m_next = Order {};
    settle();
}

void SoundOutput::settle()
{
    // An order that comes in while one is under way (from within publish()) is noted and
    // carried out once that one is done.
    if (m_settling)
        return;
    m_settling = true;
    while (std::optional<Order> order = std::exchange(m_next, std::nullopt)) {
        close();
        // A start the player has already left (a seek or a pause came after it) opens nothing:
        // the order that took its place follows.
        if (!order->start || !m_clock->isCurrent(order->clockOrder))
            continue;
        m_order = order->clockOrder;
        m_feeding = true;
        m_restartsThisRun = 0;
        if (!open()) {
            ++m_lost;
            m_clock->runOnFor(order->clockOrder);
        }
    }
    m_settling = false;
}

SoundOutput::Figures SoundOutput::figures() const
{
    return {m_underflows.load(), m_restarts.load(), m_lost.load(), m_opened.load()};
}

void SoundOutput::stallFeed(int ms)
{
    m_stallMs.store(ms);
}

void SoundOutput::stallOpening(int ms)
{
    m_stallOpeningMs.store(ms);
}

bool SoundOutput::open()
{
    if (const int stall = m_stallOpeningMs.exchange(0); stall > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(stall));
    // The system's default output, on a connection of this stream's own.
    Result<std::unique_ptr<SoundPlayback>> playback
        = SoundPlayback::open({AudioMixer::rateHz, AudioMixer::channels, bufferUs}, longestOpeningMs);
    if (!playback.ok())
        return false;
    m_playback = std::move(playback).value();
    ++m_opened;
    m_handed = 0;
    m_ringBase = 0;
    m_lastPlayed = -1;
    m_lastMove = Clock::now();
    // An opening that took longer than the clock's patience: the picture has gone on alone.
    // Nothing has been handed to this stream yet, so it is kept and fed silence until the
    // device moves; then the sound joins the picture (see publish()).
    if (m_feeding && m_clock->goOnAlone(m_order))
        m_feeding = false;
    feed();
    m_publisher.start();
    return true;
}

void SoundOutput::close()
{
    m_publisher.stop();
    m_playback.reset();
}

void SoundOutput::feed()
{
    if (const int stall = m_stallMs.exchange(0); stall > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(stall));
    if (!m_playback || !m_playback->update())
        return;
    // Every tick hands over as much as the stream has room for, however little: the server
    // starts the stream once its buffer is full, and asks for more as the device plays.
    const qint64 frames = m_playback->writableFrames();
    if (frames <= 0)
        return;
    m_samples.resize(size_t(frames * AudioMixer::channels));
    if (m_feeding)
        m_ring->take(m_order, m_samples.data(), frames);
    else
        std::fill(m_samples.begin(), m_samples.end(), 0.f);
    if (m_playback->write(m_samples.data(), frames))
        m_handed += frames;
}

void SoundOutput::exclusively(void (SoundOutput::*work)())
{
    // A stream opened or closed inside publish() is guarded as the orders are (see settle()).
    if (m_settling)
        return;
    m_settling = true;
    (this->*work)();
    m_settling = false;
    settle(); // an order that came in meanwhile
}

void SoundOutput::openAfresh()
{
    close();
    if (!open())
        ++m_lost; // the picture runs on by itself already
}

void SoundOutput::reopen()
{
    close();
    ++m_restarts;
    if (++m_restartsThisRun > mostRestarts) {
        // The device is gone: the picture runs on by itself; the next play tries again.
        ++m_lost;
        m_clock->runOnFor(m_order);
        return;
    }
    const double seconds = m_clock->now();
    // While the sound leads, the picture waits for the new stream as long as the clock's
    // patience lasts; a picture already gone on alone is joined once the new stream moves.
    if (m_feeding) {
        if (!m_clock->waitFor(m_order, seconds))
            return; // the player has moved on
        m_ring->restart(m_order, qint64(std::floor(seconds * AudioMixer::rateHz)));
    }
    if (!open()) {
        ++m_lost;
        m_clock->runOnFor(m_order);
    }
}

void SoundOutput::publish()
{
    if (!m_playback)
        return;
    feed();
    // A stream the server ended, or a server gone: opened again.
    if (!m_playback->update()) {
        exclusively(&SoundOutput::reopen);
        return;
    }
    // An underflow leaves the stream running: the next write takes it on again.
    m_underflows += m_playback->takeUnderflows();
    const Clock::time_point now = Clock::now();
    const qint64 queued = m_playback->bufferFrames() - m_playback->writableFrames();
    const qint64 played = m_handed - std::clamp<qint64>(queued, 0, m_handed);
    const bool moving = played != m_lastPlayed;
    if (moving) {
        m_lastPlayed = played;
        m_lastMove = now;
    }
    if (m_feeding && m_clock->goOnAlone(m_order)) {
        // The picture went on without the sound: what the stream holds belongs to a time
        // already shown. A fresh stream, fed silence until the device moves.
        m_feeding = false;
        exclusively(&SoundOutput::openAfresh);
        return;
    }
    if (!m_feeding) {
        if (moving && played > 0) {
            // The device plays at last: the sound joins the picture at the time the next frame
            // handed over will be heard, behind what the stream still holds.
            const double heardAt = m_clock->now() + double(std::max<qint64>(queued, 0)) / AudioMixer::rateHz;
            if (!m_ring->join(m_order, qint64(std::floor(heardAt * AudioMixer::rateHz))))
                return; // the player has moved on
            m_ringBase = m_handed;
            m_feeding = true;
        } else if (now - m_lastMove > longestStandstill) {
            exclusively(&SoundOutput::reopen);
        }
        return;
    }
    const std::optional<qint64> frame = m_ring->timelineFrame(played - m_ringBase);
    if (!moving && now - m_lastMove > (frame ? longestStandstill : longestStart)) {
        exclusively(&SoundOutput::reopen);
        return;
    }
    if (!frame)
        return; // the lead-in: the clock waits at the start
    m_clock->follow(m_order, double(*frame) / AudioMixer::rateHz, now - m_lastMove < std::chrono::milliseconds(60));
}
