#include "platform/media/PreviewPlayer.h"

#include "platform/media/AudioMixer.h"
#include "platform/media/FrameRenderer.h"
#include "platform/media/MediaTime.h"
#include "platform/media/PlayerClock.h"
#include "platform/media/SoundOutput.h"
#include "platform/media/SoundRing.h"

#include <QThread>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Sound mixed ahead of the device: enough that a busy machine does not starve it, short
// enough that a seek throws little away.
constexpr qint64 soundAheadFrames = AudioMixer::rateHz * 4 / 10;
constexpr int mixChunkFrames = 1024;
// While it plays, the picture thread looks at the clock this often; it sleeps while paused.
constexpr auto playingWait = std::chrono::milliseconds(4);
// How long the player waits for its sound thread to end: closing a stream takes milliseconds.
constexpr unsigned long soundThreadEndMs = 1000;

// A time to the tick at or before it: rounding up could land on the next frame's first tick.
qint64 floorTicks(double seconds)
{
    return qint64(std::floor(seconds * MediaTime::ticksPerSecond + 1e-6));
}

qint64 soundFrame(double seconds)
{
    return qint64(std::floor(seconds * AudioMixer::rateHz + 1e-6));
}

} // namespace

// What the main thread and the picture thread share.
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

    Counts counts;
    QString error;
};

// What the main thread and the mixing thread share. The mixing thread sleeps until it is
// stopped or held up, or the ring changes (sound was taken, a run began).
struct PreviewPlayer::Mixing {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    int stallMs = 0;
    bool ringChanged = true;
};

PreviewPlayer::PreviewPlayer(Sound sound, QObject* parent)
    : PlayerControl(parent)
    , m_sound(sound)
    , m_clock(std::make_shared<PlayerClock>())
    , m_shared(std::make_shared<Shared>())
    , m_ring(std::make_shared<SoundRing>())
    , m_mixing(std::make_shared<Mixing>())
{
    m_ticker.setInterval(1000 / 30);
    connect(&m_ticker, &QTimer::timeout, this, [this] { Q_EMIT timeChanged(currentTime()); });

    if (sound == Sound::play) {
        m_soundThread = new QThread(this);
        m_soundThread->setObjectName(QStringLiteral("player-sound"));
        m_output = new SoundOutput(m_ring, m_clock);
        m_output->moveToThread(m_soundThread);
        connect(m_soundThread, &QThread::finished, m_output, &QObject::deleteLater);
        m_soundThread->start(QThread::TimeCriticalPriority);

        m_ring->setOnChange([mixing = m_mixing] {
            {
                std::lock_guard lock(mixing->mutex);
                mixing->ringChanged = true;
            }
            mixing->wake.notify_all();
        });
        m_mixer = std::thread([mixing = m_mixing, ring = m_ring, shared = m_shared] {
            pthread_setname_np(pthread_self(), "player-mixing");
            std::unique_ptr<AudioMixer> mixer;
            std::shared_ptr<const MediaComposition> mixed;
            std::vector<float> left(mixChunkFrames);
            std::vector<float> right(mixChunkFrames);
            bool busy = false; // the last round mixed: there may be more to mix at once
            while (true) {
                int stall = 0;
                {
                    std::unique_lock lock(mixing->mutex);
                    if (!busy)
                        mixing->wake.wait(
                            lock, [&] { return mixing->stop || mixing->stallMs > 0 || mixing->ringChanged; });
                    if (mixing->stop)
                        return;
                    std::swap(stall, mixing->stallMs);
                    mixing->ringChanged = false;
                }
                if (stall > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(stall));
                const SoundRing::Want want = ring->want(soundAheadFrames, mixChunkFrames);
                busy = want.frames > 0 && want.item;
                if (!busy)
                    continue;
                if (want.item != mixed) {
                    mixed = want.item;
                    mixer = std::make_unique<AudioMixer>(*mixed);
                }
                if (mixer->position() != want.from)
                    mixer->seekFrame(want.from);
                Result<bool, MediaError> done = mixer->mix(left.data(), right.data(), want.frames);
                if (!done.ok()) {
                    std::fill(left.begin(), left.end(), 0.f);
                    std::fill(right.begin(), right.end(), 0.f);
                    std::lock_guard lock(shared->mutex);
                    shared->error = done.error().reason;
                }
                ring->put(want.run, want.from, left.data(), right.data(), want.frames);
            }
        });
    }

    m_worker = std::thread([shared = m_shared, clock = m_clock, owner = this] {
        pthread_setname_np(pthread_self(), "player-picture");
        std::unique_ptr<FrameRenderer> renderer;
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
        } ahead;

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
                shared->wake.wait_for(lock, playingWait, ready);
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
            generation = shared->generation;
            lock.unlock();
            const double now = clock->now();

            if (drop)
                renderer.reset();
            if (item) {
                fps = std::max(item->fps, 1);
                durationSec = MediaTime::seconds(item->durationTicks);
                renderer = std::make_unique<FrameRenderer>(std::move(*item), FrameRenderer::Overlays::leave);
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
                // A fresh run from where the clock stands.
                wasPlaying = true;
                endPosted = false;
                shownIndex = qint64(std::floor(now * fps + 1e-6));
                firstDueIndex = shownIndex;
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
            // The frame the clock is in now; the ones passed over are dropped, and while the
            // clock stands the shown one stays.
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
                    ahead = {next, std::move(*image)};
            }
        }
    });
}

PreviewPlayer::~PreviewPlayer()
{
    // The device closes with its thread: the output is deleted there when the thread ends.
    if (m_soundThread) {
        // Unless the thread is left behind, it is deleted with this object, and the deletion
        // asked for here with it.
        connect(m_soundThread, &QThread::finished, m_soundThread, &QObject::deleteLater);
        m_soundThread->quit();
        if (!m_soundThread->wait(soundThreadEndMs)) {
            // The thread is opening a stream on a sound server that does not answer (stopped or
            // swamped: the opening gives up only after seconds), and it cannot be interrupted.
            // It is left to end by itself; the output it holds keeps the ring and the clock
            // alive until then, and the thread goes once it ends.
            m_soundThread->setParent(nullptr);
        }
    }
    {
        std::lock_guard lock(m_mixing->mutex);
        m_mixing->stop = true;
    }
    m_mixing->wake.notify_all();
    if (m_mixer.joinable())
        m_mixer.join();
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
    if (wasPlaying)
        stopSound();
    m_duration = MediaTime::seconds(composition.durationTicks);
    m_position = std::clamp(position, 0.0, m_duration);
    m_item = std::make_shared<const MediaComposition>(composition);
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->generation;
        m_shared->newItem = composition;
        m_shared->itemTicks = floorTicks(m_position);
        m_shared->seekTicks.reset();
    }
    m_shared->wake.notify_all();
    if (wasPlaying)
        startSound(m_position);
    else
        m_clock->hold(m_position);
    Q_EMIT timeChanged(m_position);
}

void PreviewPlayer::clearItem()
{
    pause();
    m_item.reset();
    m_ring->restart(m_clock->hold(0), 0, nullptr);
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
    m_clock->hold(0);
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
    startSound(m_position);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->playing = true;
    }
    m_shared->wake.notify_all();
    m_ticker.start();
    Q_EMIT timeChanged(m_position);
}

void PreviewPlayer::pause()
{
    if (!m_playing)
        return;
    stopSound();
    m_position = std::clamp(m_clock->now(), 0.0, m_duration);
    m_clock->hold(m_position);
    m_playing = false;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->playing = false;
    }
    m_shared->wake.notify_all();
    m_ticker.stop();
    Q_EMIT timeChanged(m_position);
}

bool PreviewPlayer::isPlaying() const
{
    return m_playing;
}

void PreviewPlayer::seek(double seconds)
{
    if (m_playing)
        stopSound();
    m_position = std::clamp(seconds, 0.0, m_duration);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->seekTicks = floorTicks(m_position);
    }
    m_shared->wake.notify_all();
    if (m_playing)
        startSound(m_position);
    else
        m_clock->hold(m_position);
    Q_EMIT timeChanged(m_position);
}

double PreviewPlayer::currentTime() const
{
    if (!m_playing)
        return m_position;
    return std::clamp(m_clock->now(), 0.0, m_duration);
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
    return m_clock->followsSound();
}

QString PreviewPlayer::lastError() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->error;
}

PreviewPlayer::SoundFigures PreviewPlayer::soundFigures() const
{
    SoundFigures figures;
    if (m_output) {
        const SoundOutput::Figures device = m_output->figures();
        figures.underflows = device.underflows;
        figures.restarts = device.restarts;
        figures.lost = device.lost;
        figures.opened = device.opened;
    }
    figures.starvedFrames = m_ring->starvedFrames();
    return figures;
}

void PreviewPlayer::stallSoundFeed(int ms)
{
    if (m_output)
        m_output->stallFeed(ms);
}

void PreviewPlayer::stallSoundOpening(int ms)
{
    if (m_output)
        m_output->stallOpening(ms);
}

void PreviewPlayer::stallSoundMixing(int ms)
{
    {
        std::lock_guard lock(m_mixing->mutex);
        m_mixing->stallMs = ms;
    }
    m_mixing->wake.notify_all();
}

void PreviewPlayer::startSound(double seconds)
{
    if (!m_output) {
        m_clock->run(seconds);
        return;
    }
    // The clock waits until the device plays the first sound of the run, or gives up on it.
    const quint64 order = m_clock->wait(seconds);
    m_ring->restart(order, soundFrame(seconds), m_item);
    QMetaObject::invokeMethod(
        m_output, [output = m_output, order] { output->start(order); }, Qt::QueuedConnection);
}

void PreviewPlayer::stopSound()
{
    // Not awaited: the order that follows (a hold, a wait) ends the stream's run at once, and
    // the device thread may be busy opening a stream for a while.
    if (m_output)
        QMetaObject::invokeMethod(m_output, &SoundOutput::stop, Qt::QueuedConnection);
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
    m_clock->hold(m_position);
    Q_EMIT timeChanged(m_position);
}
