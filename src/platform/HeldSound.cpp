#include "platform/HeldSound.h"

#include "platform/MonotonicClock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

// How long a tap's stop waits for the sound taken before it to arrive, at most.
constexpr std::chrono::milliseconds kStopWait {100};

} // namespace

// What the source and its taps share. The source calls the attached tap's sink and failure
// handler under the lock, so a tap that has stopped is never called again.
struct HeldSound::Hub {
    std::mutex mutex;
    std::condition_variable changed;
    int rate = 48000;
    bool settled = false; // the opening has ended, either way
    std::unique_ptr<AudioCapture> capture;
    int attached = 0; // the tap that receives; 0: none
    int taps = 0;
    AudioCapture::Sink sink;
    AudioCapture::Failed onFailed;
    std::optional<QString> failure;
    std::optional<std::int64_t> deliveredUntilUs; // the end of the newest block

    void deliver(const float* samples, int frames, std::int64_t firstUs)
    {
        std::lock_guard lock(mutex);
        deliveredUntilUs = firstUs + std::int64_t(frames) * 1000000 / rate;
        if (attached && sink)
            sink(samples, frames, firstUs);
        changed.notify_all();
    }

    void fail(const QString& reason)
    {
        std::lock_guard lock(mutex);
        if (failure)
            return;
        failure = reason;
        if (attached && onFailed)
            onFailed(reason);
        changed.notify_all();
    }
};

class HeldSound::Tap final : public AudioCapture {
public:
    Tap(std::shared_ptr<Hub> shared, int number)
        : hub(std::move(shared))
        , id(number)
    {
    }
    ~Tap() override { stop(); }

    void stop() override
    {
        std::unique_lock lock(hub->mutex);
        if (hub->attached != id)
            return;
        const std::int64_t stopAt = MonotonicClock::nowUs();
        hub->changed.wait_for(lock, kStopWait, [&] {
            return hub->attached != id || hub->failure || (hub->deliveredUntilUs && *hub->deliveredUntilUs >= stopAt);
        });
        if (hub->attached != id)
            return;
        hub->attached = 0;
        hub->sink = {};
        hub->onFailed = {};
    }

    bool hasFailed() const override
    {
        std::lock_guard lock(hub->mutex);
        return hub->failure.has_value();
    }

    void setFailureHandler(Failed handler) override
    {
        std::unique_lock lock(hub->mutex);
        if (hub->failure) {
            const QString reason = *hub->failure;
            lock.unlock();
            if (handler)
                handler(reason);
            return;
        }
        if (hub->attached == id)
            hub->onFailed = std::move(handler);
    }

private:
    std::shared_ptr<Hub> hub;
    const int id;
};

HeldSound::HeldSound(AudioCapture::Format format)
    : shape(format)
    , hub(std::make_shared<Hub>())
{
    hub->rate = format.sampleRateHz;
}

std::shared_ptr<HeldSound> HeldSound::start(
    AudioCapture::Format format, std::function<Result<std::unique_ptr<AudioCapture>>(AudioCapture::Sink sink)> opener)
{
    std::shared_ptr<HeldSound> held(new HeldSound(format));
    held->opening = std::thread([hub = held->hub, opener = std::move(opener)] {
        auto opened = opener(
            [hub](const float* samples, int frames, std::int64_t firstUs) { hub->deliver(samples, frames, firstUs); });
        if (!opened.ok()) {
            std::lock_guard lock(hub->mutex);
            hub->failure = opened.error().message;
            hub->settled = true;
            hub->changed.notify_all();
            return;
        }
        std::unique_ptr<AudioCapture> capture = std::move(opened).value();
        capture->setFailureHandler([hub](QString reason) { hub->fail(reason); });
        std::lock_guard lock(hub->mutex);
        hub->capture = std::move(capture);
        hub->settled = true;
        hub->changed.notify_all();
    });
    return held;
}

std::shared_ptr<HeldSound> HeldSound::open(const QString& source, AudioCapture::Format format)
{
    return start(format,
        [source, format](AudioCapture::Sink sink) { return AudioCapture::open(source, format, std::move(sink)); });
}

std::shared_ptr<HeldSound> HeldSound::openOthers(AudioCapture::Format format)
{
    return start(
        format, [format](AudioCapture::Sink sink) { return AudioCapture::openOthers(format, std::move(sink)); });
}

HeldSound::~HeldSound()
{
    if (opening.joinable())
        opening.join();
    std::unique_ptr<AudioCapture> capture;
    {
        std::lock_guard lock(hub->mutex);
        capture = std::move(hub->capture);
    }
    // Outside the lock: the source's thread delivers under it until the capture has stopped.
    if (capture)
        capture->stop();
}

bool HeldSound::hasFailed() const
{
    std::lock_guard lock(hub->mutex);
    return hub->failure.has_value();
}

Result<std::unique_ptr<AudioCapture>> HeldSound::tap(AudioCapture::Sink sink)
{
    std::unique_lock lock(hub->mutex);
    hub->changed.wait(lock, [&] { return hub->settled; });
    if (!hub->capture)
        return Failure {hub->failure.value_or(QStringLiteral("источник звука не открылся"))};
    hub->attached = ++hub->taps;
    hub->sink = std::move(sink);
    hub->onFailed = {};
    return std::unique_ptr<AudioCapture>(new Tap(hub, hub->attached));
}
