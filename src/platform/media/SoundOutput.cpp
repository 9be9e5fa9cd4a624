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
// A stream that has played nothing for this long is stuck and is opened again. The first
// streams after the sound server connection opens sometimes never start.
constexpr auto longestStart = std::chrono::milliseconds(250);
constexpr auto longestStandstill = std::chrono::milliseconds(600);
// Restarts in one run before the device counts as gone.
constexpr int mostRestarts = 5;

// The device's side of the ring: it pulls, the ring answers with sound or silence, so the
// stream never runs dry by itself.
class SoundFeed final : public QIODevice {
public:
    SoundFeed(std::shared_ptr<SoundRing> ring, QAudioFormat::SampleFormat format,
        std::shared_ptr<std::atomic<int>> stallMs, QObject* parent)
        : QIODevice(parent)
        , m_ring(std::move(ring))
        , m_format(format)
        , m_stallMs(std::move(stallMs))
    {
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 1 << 20; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (const int stall = m_stallMs->exchange(0); stall > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(stall));
        const int bytesPerFrame = m_format == QAudioFormat::Float ? 8 : 4;
        const qint64 frames = maxSize / bytesPerFrame;
        if (m_format == QAudioFormat::Float) {
            m_ring->take(reinterpret_cast<float*>(data), frames);
        } else {
            m_buffer.resize(size_t(frames * 2));
            m_ring->take(m_buffer.data(), frames);
            for (qint64 i = 0; i < frames * 2; ++i) {
                const auto sample = qint16(std::lround(std::clamp(m_buffer[size_t(i)], -1.f, 1.f) * 32767));
                std::memcpy(data + i * 2, &sample, 2);
            }
        }
        return frames * bytesPerFrame;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<SoundRing> m_ring;
    QAudioFormat::SampleFormat m_format;
    std::shared_ptr<std::atomic<int>> m_stallMs;
    std::vector<float> m_buffer;
};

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
    m_sink = new QAudioSink(device, format, this);
    m_sink->setBufferSize(format.bytesForDuration(bufferUs));
    // By name: the multimedia library loads on first use and its meta-objects are not named.
    connect(m_sink, SIGNAL(stateChanged(QAudio::State)), this, SLOT(noteState()));
    m_feed = new SoundFeed(m_ring, format.sampleFormat(), m_stallMs, this);
    m_feed->open(QIODevice::ReadOnly);
    m_sink->start(m_feed);
    if (m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
        close();
        return false;
    }
    m_lastPlayed = -1;
    m_opened = m_lastMove = Clock::now();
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
    delete m_feed;
    m_feed = nullptr;
}

void SoundOutput::restartStream()
{
    const double seconds = m_clock->now();
    close();
    ++m_restarts;
    if (++m_restartsThisRun > mostRestarts || QMediaDevices::audioOutputs().isEmpty()) {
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
    if (m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
        restartStream();
        return;
    }
    const Clock::time_point now = Clock::now();
    const qint64 handed = m_ring->handedOver();
    const qint64 buffered
        = std::clamp<qint64>((m_sink->bufferSize() - m_sink->bytesFree()) / std::max(m_bytesPerFrame, 1), 0, handed);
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
