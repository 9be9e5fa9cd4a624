#include "platform/media/SoundOutput.h"

#include "platform/media/AudioMixer.h"
#include "platform/media/PlayerClock.h"
#include "platform/media/SoundRing.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Long enough to ride out a busy machine's late wake-ups; the clock leaves it out.
constexpr int bufferUs = 150'000;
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
    // Opening and closing a stream handle this thread's events, orders among them: an order
    // that comes in meanwhile is noted and carried out once the one under way is done.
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
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(AudioMixer::rateHz);
    format.setChannelCount(AudioMixer::channels);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format))
        format.setSampleFormat(QAudioFormat::Int16);
    m_bytesPerFrame = format.bytesPerFrame();
    m_float = format.sampleFormat() == QAudioFormat::Float;
    m_sink = new QAudioSink(device, format, this);
    m_sink->setBufferSize(format.bytesForDuration(bufferUs));
    // By name: the multimedia library loads on first use and its meta-objects are not named.
    connect(m_sink, SIGNAL(stateChanged(QAudio::State)), this, SLOT(noteState()));
    // Written to, not read from: every tick hands over as much as the stream has room for,
    // however little. A stream that pulled for itself would wait for a whole period of room,
    // while the server waits for a full buffer before it starts: neither moved.
    m_feed = m_sink->start();
    if (!m_feed || (m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError)) {
        close();
        return false;
    }
    ++m_opened;
    m_pending.clear();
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
    m_feed = nullptr; // the sink's own
    m_pending.clear();
    if (QAudioSink* sink = std::exchange(m_sink, nullptr)) {
        sink->disconnect(this);
        sink->stop();
        // The sound server's sink handles the events waiting on this thread while it is
        // destroyed: an order among them is only noted (see settle()).
        delete sink;
    }
}

void SoundOutput::feed()
{
    if (const int stall = m_stallMs.exchange(0); stall > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(stall));
    if (!m_feed)
        return;
    const qint64 room = m_sink->bytesFree() - qint64(m_pending.size());
    const qint64 frames = std::max<qint64>(room, 0) / m_bytesPerFrame;
    if (frames > 0) {
        m_samples.resize(size_t(frames * 2));
        if (m_feeding)
            m_ring->take(m_order, m_samples.data(), frames);
        else
            std::fill(m_samples.begin(), m_samples.end(), 0.f);
        m_handed += frames;
        const size_t from = m_pending.size();
        m_pending.resize(from + size_t(frames * m_bytesPerFrame));
        if (m_float) {
            std::memcpy(m_pending.data() + from, m_samples.data(), size_t(frames * m_bytesPerFrame));
        } else {
            for (qint64 i = 0; i < frames * 2; ++i) {
                const auto sample = qint16(std::lround(std::clamp(m_samples[size_t(i)], -1.f, 1.f) * 32767));
                std::memcpy(m_pending.data() + from + size_t(i) * 2, &sample, 2);
            }
        }
    }
    if (m_pending.empty())
        return;
    // What the stream did not take now goes first next time; nothing is dropped.
    const qint64 written = m_feed->write(m_pending.data(), qint64(m_pending.size()));
    if (written > 0)
        m_pending.erase(m_pending.begin(), m_pending.begin() + written);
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

void SoundOutput::noteState()
{
    // An underflow leaves the stream running: the next write takes it on again.
    if (m_sink && m_sink->error() == QAudio::UnderrunError)
        ++m_underflows;
}

void SoundOutput::publish()
{
    if (!m_sink)
        return;
    feed();
    if (m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
        exclusively(&SoundOutput::reopen);
        return;
    }
    const Clock::time_point now = Clock::now();
    const qint64 queued = (m_sink->bufferSize() - m_sink->bytesFree() + qint64(m_pending.size())) / m_bytesPerFrame;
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
