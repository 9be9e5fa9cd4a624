// The named sounds, decoded by our media engine and played on a stream of their own on the
// system's default output. Each sound plays on a worker thread that lets its stream go once the
// sound has played; a stream connects to the sound server anew, so a server that was restarted
// or away for a while plays the next sound again.
#include "platform/SystemSound.h"

#include "platform/SoundPlayback.h"
#include "platform/media/AudioReader.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int rateHz = 48000;
constexpr int bufferUs = 100'000;
// A server that gives no stream within this long plays no sound this time.
constexpr int openingMs = 2000;
// How often a playing sound hands over what the stream has room for.
constexpr std::chrono::milliseconds step {10};

std::function<void(const QString&)> gPlayReplacement;

// Its threads end a second after their last sound; the pool waits for a sound still playing
// when the program ends.
struct Players : QThreadPool {
    Players() { setExpiryTimeout(1000); }
};

QThreadPool& players()
{
    static Players pool;
    return pool;
}

void playFile(const QString& file)
{
    Result<std::vector<float>, MediaError> decoded = AudioReader::readMono(file, -1, rateHz, 0, -1);
    if (!decoded.ok() || decoded.value().empty())
        return;
    Result<std::unique_ptr<SoundPlayback>> opened = SoundPlayback::open({rateHz, 1, bufferUs, "Звуки"}, openingMs);
    if (!opened.ok())
        return;
    SoundPlayback& playback = *opened.value();
    std::vector<float> samples = std::move(decoded).value();
    // The server starts a stream once its buffer is full: silence of that length after the
    // sound starts a short one too, and lets the last of it play out before the stream goes.
    samples.resize(samples.size() + size_t(std::max<qint64>(playback.bufferFrames(), 0)), 0.f);
    const qint64 total = qint64(samples.size());
    // However the server behaves, the thread ends a little after the sound would have.
    const Clock::time_point deadline
        = Clock::now() + std::chrono::milliseconds(total * 1000 / rateHz) + std::chrono::seconds(2);
    qint64 handed = 0;
    while (playback.update() && Clock::now() < deadline) {
        if (handed < total) {
            const qint64 frames = std::min(playback.writableFrames(), total - handed);
            if (frames > 0 && playback.write(samples.data() + handed, frames))
                handed += frames;
        } else if (playback.writableFrames() >= playback.bufferFrames()) {
            break; // all of it has left the stream for the device
        }
        std::this_thread::sleep_for(step);
    }
}

} // namespace

namespace SystemSound {

void play(const QString& name)
{
    const std::optional<QString> file = fileOf(name);
    if (!file || isSilenced())
        return;
    if (gPlayReplacement) {
        gPlayReplacement(*file);
        return;
    }
    players().start([path = *file] { playFile(path); });
}

void setPlayReplacement(std::function<void(const QString&)> replacement)
{
    gPlayReplacement = std::move(replacement);
}

} // namespace SystemSound
