#include "platform/media/PreviewPlayer.h"

#include "platform/media/AudioMixer.h"
#include "platform/media/FrameRenderer.h"
#include "platform/media/MediaTime.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// Sound mixed ahead of the device: enough to ride out a slow frame, short enough that a seek
// throws little away.
constexpr int soundAheadFrames = AudioMixer::rateHz * 3 / 10;
constexpr int mixChunkFrames = 1024;
// Past this the device's clock counts as stalled and the picture waits for it.
constexpr double longestExtrapolationSec = 0.1;
constexpr auto idleWait = std::chrono::milliseconds(4);

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// A time to the tick at or before it: rounding up could land on the next frame's first tick.
qint64 floorTicks(double seconds)
{
    return qint64(std::floor(seconds * MediaTime::ticksPerSecond + 1e-6));
}

} // namespace

struct PreviewPlayer::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;

    quint64 generation = 0;
    std::optional<MediaComposition> newItem;
    qint64 itemTicks = 0;
    bool dropItem = false;
    std::optional<qint64> seekTicks;

    bool playing = false;
    double anchorSec = 0;
    Clock::time_point anchorWall;
    bool audioClock = false;
    double audioSec = 0;
    Clock::time_point audioStamp;

    // Sound for the device, interleaved stereo, starting where the device reads next.
    std::deque<float> ring;
    // Changes whenever the ring is emptied for a new position, so a chunk mixed for the old
    // one is thrown away.
    quint64 soundSerial = 0;

    Counts counts;
    QString error;

    double clockLocked(Clock::time_point now) const
    {
        if (audioClock)
            return audioSec + std::min(secondsBetween(audioStamp, now), longestExtrapolationSec);
        return anchorSec + secondsBetween(anchorWall, now);
    }
    // Starts the clock afresh at `seconds`; the sound mixed so far is dropped.
    void restartAt(double seconds)
    {
        anchorSec = seconds;
        anchorWall = Clock::now();
        audioClock = false;
        ring.clear();
        ++soundSerial;
    }
};

namespace {

// The device's side of the sound buffer: it pulls, we copy out of the ring and answer
// silence where the worker has not caught up, so the device never stops by itself.
class SoundFeed final : public QIODevice {
public:
    SoundFeed(std::shared_ptr<PreviewPlayer::Shared> shared, QAudioFormat::SampleFormat format, QObject* parent)
        : QIODevice(parent)
        , m_shared(std::move(shared))
        , m_format(format)
    {
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 1 << 20; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const int bytesPerSample = m_format == QAudioFormat::Float ? 4 : 2;
        const qint64 samples = maxSize / bytesPerSample / 2 * 2;
        std::lock_guard lock(m_shared->mutex);
        std::deque<float>& ring = m_shared->ring;
        const qint64 taken = std::min<qint64>(samples, qint64(ring.size()));
        for (qint64 i = 0; i < samples; ++i) {
            const float value = i < taken ? ring[size_t(i)] : 0.f;
            if (m_format == QAudioFormat::Float) {
                std::memcpy(data + i * 4, &value, 4);
            } else {
                const auto sample = qint16(std::lround(std::clamp(value, -1.f, 1.f) * 32767));
                std::memcpy(data + i * 2, &sample, 2);
            }
        }
        ring.erase(ring.begin(), ring.begin() + taken);
        return samples * bytesPerSample;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<PreviewPlayer::Shared> m_shared;
    QAudioFormat::SampleFormat m_format;
};

} // namespace

PreviewPlayer::PreviewPlayer(Sound sound, QObject* parent)
    : PlayerControl(parent)
    , m_sound(sound)
    , m_shared(std::make_shared<Shared>())
{
    m_ticker.setInterval(1000 / 30);
    connect(&m_ticker, &QTimer::timeout, this, [this] { Q_EMIT timeChanged(currentTime()); });
    m_audioClock.setInterval(10);
    connect(&m_audioClock, &QTimer::timeout, this, &PreviewPlayer::publishAudioClock);

    m_worker = std::thread([shared = m_shared, owner = this, muted = sound == Sound::muted] {
        std::unique_ptr<FrameRenderer> renderer;
        std::unique_ptr<AudioMixer> mixer;
        quint64 generation = 0;
        double durationSec = 0;
        int fps = 30;
        qint64 shownIndex = -1;
        qint64 firstDueIndex = 0;
        bool wasPlaying = false;
        bool endPosted = false;
        struct Ahead {
            qint64 index = -1;
            QImage image;
            double seconds = 0;
        } ahead;
        std::vector<float> left(mixChunkFrames);
        std::vector<float> right(mixChunkFrames);

        const auto fail = [&](const MediaError& error) {
            std::lock_guard lock(shared->mutex);
            shared->error = error.reason;
        };
        const auto draw = [&](qint64 ticks) -> std::optional<QImage> {
            Result<QImage, MediaError> image = renderer->image(ticks);
            if (!image.ok()) {
                fail(image.error());
                return std::nullopt;
            }
            return std::move(image).value();
        };
        const auto post = [&](const QImage& image, double seconds) {
            QMetaObject::invokeMethod(
                owner, [owner, generation, image, seconds] { owner->deliverFrame(generation, image, seconds); },
                Qt::QueuedConnection);
        };
        const auto frameTicks = [&](qint64 index) { return qint64(std::llround(double(index) * 600 / fps)); };

        while (true) {
            std::unique_lock lock(shared->mutex);
            const auto ready = [&] { return shared->stop || shared->newItem || shared->dropItem || shared->seekTicks; };
            if (shared->playing && renderer)
                shared->wake.wait_for(lock, idleWait, ready);
            else
                shared->wake.wait(lock, [&] { return ready() || (shared->playing && renderer); });
            if (shared->stop)
                return;
            std::optional<MediaComposition> item = std::move(shared->newItem);
            shared->newItem.reset();
            const qint64 itemTicks = shared->itemTicks;
            const bool drop = shared->dropItem;
            shared->dropItem = false;
            std::optional<qint64> seekTicks = shared->seekTicks;
            shared->seekTicks.reset();
            const bool playing = shared->playing;
            const quint64 soundSerial = shared->soundSerial;
            const double now = shared->clockLocked(Clock::now());
            const qint64 ringSamples = qint64(shared->ring.size());
            generation = shared->generation;
            lock.unlock();

            if (drop) {
                renderer.reset();
                mixer.reset();
            }
            if (item) {
                fps = std::max(item->fps, 1);
                durationSec = MediaTime::seconds(item->durationTicks);
                renderer = std::make_unique<FrameRenderer>(std::move(*item), FrameRenderer::Overlays::leave);
                mixer = muted ? nullptr : std::make_unique<AudioMixer>(renderer->composition());
                ahead = {};
                if (!seekTicks)
                    seekTicks = itemTicks;
                wasPlaying = false;
            }
            if (!renderer)
                continue;
            if (seekTicks) {
                if (std::optional<QImage> image = draw(*seekTicks))
                    post(*image, MediaTime::seconds(*seekTicks));
                ahead = {};
                wasPlaying = false;
            }
            if (!playing) {
                wasPlaying = false;
                endPosted = false;
                continue;
            }
            if (!wasPlaying) {
                // A fresh run from the clock's anchor: the sound restarts there.
                wasPlaying = true;
                endPosted = false;
                shownIndex = qint64(std::floor(now * fps + 1e-6));
                firstDueIndex = shownIndex;
                if (mixer)
                    mixer->seek(floorTicks(now));
                std::lock_guard counting(shared->mutex);
                shared->counts = {};
            }
            if (now >= durationSec) {
                if (!endPosted) {
                    endPosted = true;
                    QMetaObject::invokeMethod(
                        owner, [owner, generation] { owner->reachedEnd(generation); }, Qt::QueuedConnection);
                }
                continue;
            }
            if (mixer && ringSamples < 2 * soundAheadFrames) {
                Result<bool, MediaError> mixed = mixer->mix(left.data(), right.data(), mixChunkFrames);
                if (!mixed.ok())
                    fail(mixed.error());
                std::lock_guard pushing(shared->mutex);
                if (shared->soundSerial == soundSerial) {
                    for (int i = 0; i < mixChunkFrames; ++i) {
                        shared->ring.push_back(mixed.ok() ? left[size_t(i)] : 0.f);
                        shared->ring.push_back(mixed.ok() ? right[size_t(i)] : 0.f);
                    }
                }
            }
            const qint64 due = qint64(std::floor(now * fps + 1e-6));
            if (due > shownIndex) {
                std::optional<QImage> image;
                if (ahead.index == due)
                    image = std::move(ahead.image);
                else
                    image = draw(frameTicks(due));
                ahead = {};
                if (image) {
                    post(*image, MediaTime::seconds(frameTicks(due)));
                    shownIndex = due;
                    std::lock_guard counting(shared->mutex);
                    shared->counts.due = due - firstDueIndex;
                    ++shared->counts.shown;
                }
            }
            const qint64 next = shownIndex + 1;
            if (ahead.index != next && MediaTime::seconds(frameTicks(next)) < durationSec) {
                if (std::optional<QImage> image = draw(frameTicks(next)))
                    ahead = {next, std::move(*image), MediaTime::seconds(frameTicks(next))};
            }
        }
    });
}

PreviewPlayer::~PreviewPlayer()
{
    stopSound();
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
    }
    m_shared->wake.notify_all();
    m_worker.join();
}

void PreviewPlayer::setItem(const MediaComposition& composition)
{
    const bool wasPlaying = m_playing;
    const double position = currentTime();
    m_duration = MediaTime::seconds(composition.durationTicks);
    m_fps = std::max(composition.fps, 1);
    m_position = std::clamp(position, 0.0, m_duration);
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->generation;
        m_shared->newItem = composition;
        m_shared->itemTicks = floorTicks(m_position);
        m_shared->seekTicks.reset();
        if (wasPlaying)
            m_shared->restartAt(m_position);
    }
    m_shared->wake.notify_all();
    if (wasPlaying) {
        stopSound();
        startSound();
    }
    Q_EMIT timeChanged(m_position);
}

void PreviewPlayer::clearItem()
{
    pause();
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->generation;
        m_shared->newItem.reset();
        m_shared->seekTicks.reset();
        m_shared->dropItem = true;
    }
    m_shared->wake.notify_all();
    m_duration = 0;
    m_position = 0;
    m_frame = QImage();
    m_frameTime = 0;
    Q_EMIT frameChanged();
    Q_EMIT timeChanged(0);
}

void PreviewPlayer::play()
{
    if (m_playing || m_duration <= 0)
        return;
    m_playing = true;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->playing = true;
        m_shared->restartAt(m_position);
    }
    m_shared->wake.notify_all();
    startSound();
    m_ticker.start();
    Q_EMIT timeChanged(m_position);
}

void PreviewPlayer::pause()
{
    if (!m_playing)
        return;
    m_position = std::clamp(currentTime(), 0.0, m_duration);
    m_playing = false;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->playing = false;
    }
    m_shared->wake.notify_all();
    stopSound();
    m_ticker.stop();
    Q_EMIT timeChanged(m_position);
}

bool PreviewPlayer::isPlaying() const
{
    return m_playing;
}

void PreviewPlayer::seek(double seconds)
{
    m_position = std::clamp(seconds, 0.0, m_duration);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->seekTicks = floorTicks(m_position);
        if (m_playing)
            m_shared->restartAt(m_position);
    }
    m_shared->wake.notify_all();
    if (m_playing) {
        stopSound();
        startSound();
    }
    Q_EMIT timeChanged(m_position);
}

double PreviewPlayer::currentTime() const
{
    if (!m_playing)
        return m_position;
    std::lock_guard lock(m_shared->mutex);
    return std::clamp(m_shared->clockLocked(Clock::now()), 0.0, m_duration);
}

double PreviewPlayer::duration() const
{
    return m_duration;
}

QImage PreviewPlayer::frame() const
{
    return m_frame;
}

double PreviewPlayer::frameTime() const
{
    return m_frameTime;
}

PreviewPlayer::Counts PreviewPlayer::counts() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->counts;
}

bool PreviewPlayer::isClockedByAudio() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->audioClock;
}

QString PreviewPlayer::lastError() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->error;
}

void PreviewPlayer::startSound()
{
    if (m_sound == Sound::muted || !m_playing)
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(AudioMixer::rateHz);
    format.setChannelCount(AudioMixer::channels);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format))
        format.setSampleFormat(QAudioFormat::Int16);
    m_sink = new QAudioSink(device, format, this);
    m_sink->setBufferSize(format.bytesForDuration(100'000));
    m_feed = new SoundFeed(m_shared, format.sampleFormat(), this);
    m_feed->open(QIODevice::ReadOnly);
    m_sink->start(m_feed);
    if (m_sink->error() != QAudio::NoError) {
        stopSound();
        return;
    }
    m_audioClock.start();
}

void PreviewPlayer::stopSound()
{
    m_audioClock.stop();
    if (m_sink) {
        m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
    }
    if (m_feed) {
        delete m_feed;
        m_feed = nullptr;
    }
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->audioClock) {
        // Back to the monotonic clock, continuing where the device's one stood.
        const auto now = Clock::now();
        m_shared->anchorSec = m_shared->clockLocked(now);
        m_shared->anchorWall = now;
        m_shared->audioClock = false;
    }
}

void PreviewPlayer::publishAudioClock()
{
    if (!m_sink)
        return;
    if (m_sink->error() != QAudio::NoError) {
        stopSound();
        return;
    }
    const qint64 processedUs = m_sink->processedUSecs();
    if (processedUs <= 0)
        return;
    std::lock_guard lock(m_shared->mutex);
    const auto now = Clock::now();
    const double deviceSec = m_shared->anchorSec + double(processedUs) / 1e6;
    // From the device's first count on, it leads the picture.
    m_shared->audioClock = true;
    m_shared->audioSec = deviceSec;
    m_shared->audioStamp = now;
}

void PreviewPlayer::deliverFrame(quint64 generation, const QImage& image, double seconds)
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (generation != m_shared->generation)
            return;
    }
    m_frame = image;
    m_frameTime = seconds;
    Q_EMIT frameChanged();
}

void PreviewPlayer::reachedEnd(quint64 generation)
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (generation != m_shared->generation)
            return;
    }
    if (!m_playing)
        return;
    pause();
    m_position = m_duration;
    Q_EMIT timeChanged(m_position);
}
