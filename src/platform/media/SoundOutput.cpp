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
    close();
}

void SoundOutput::start(double seconds)
{
    close();
    m_restartsThisRun = 0;
    if (!open()) {
        ++m_lost;
        m_clock->run(seconds);
    }
}

void SoundOutput::stop()
{
    close();
}

SoundOutput::Figures SoundOutput::figures() const
{
    return {m_underflows.load(), m_restarts.load(), m_lost.load()};
}

void SoundOutput::stallFeed(int ms)
{
    m_stallMs->store(ms);
}

bool SoundOutput::open()
{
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
    m_pending.clear();
    m_lastPlayed = -1;
    m_opened = m_lastMove = Clock::now();
    feed();
    m_publisher.start();
    return true;
}

void SoundOutput::close()
{
    m_publisher.stop();
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
    }
    m_feed = nullptr; // the sink's own
    m_pending.clear();
}

void SoundOutput::feed()
{
    if (const int stall = m_stallMs->exchange(0); stall > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(stall));
    if (!m_feed)
        return;
    const qint64 room = m_sink->bytesFree() - qint64(m_pending.size());
    const qint64 frames = std::max<qint64>(room, 0) / m_bytesPerFrame;
    if (frames > 0) {
        m_samples.resize(size_t(frames * 2));
        m_ring->take(m_samples.data(), frames);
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

void SoundOutput::restartStream()
{
    const double seconds = m_clock->now();
    close();
    ++m_restarts;
    if (++m_restartsThisRun > mostRestarts) {
        // The device is gone: the picture runs on by itself; the next play tries again.
        ++m_lost;
        m_clock->run(seconds);
        return;
    }
    m_clock->hold(seconds);
    m_ring->restart(qint64(std::floor(seconds * AudioMixer::rateHz)));
    if (!open()) {
        ++m_lost;
        m_clock->run(seconds);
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
        restartStream();
        return;
    }
    const Clock::time_point now = Clock::now();
    const qint64 handed = m_ring->handedOver();
    const qint64 queued = m_sink->bufferSize() - m_sink->bytesFree() + qint64(m_pending.size());
    const qint64 buffered = std::clamp<qint64>(queued / std::max(m_bytesPerFrame, 1), 0, handed);
    const qint64 played = handed - buffered;
    const std::optional<qint64> frame = m_ring->timelineFrame(played);
    const bool moving = played != m_lastPlayed;
    if (moving) {
        m_lastPlayed = played;
        m_lastMove = now;
    } else if (now - m_lastMove > (frame ? longestStandstill : longestStart)) {
        restartStream();
        return;
    }
    if (!frame)
        return; // the lead-in: the clock stands at the start
    m_clock->follow(double(*frame) / AudioMixer::rateHz, now - m_lastMove < std::chrono::milliseconds(60));
}
