#include "platform/AudioCapture.h"

#include "platform/MonotonicClock.h"
#include "platform/pulse/CaptureClock.h"
#include "platform/pulse/LiveMix.h"
#include "platform/pulse/PulseClientName.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// The server hands the sound over in pieces of 10 ms and keeps up to two seconds for a reader
// that runs late, so a busy machine delays the sound but loses none of it.
constexpr int kFragmentMs = 10;
constexpr int kBufferMs = 2000;
// How often the mix of the programs' sound is handed on.
constexpr pa_usec_t kMixTickUs = 10000;
// How long the mix waits for a program's sound that is late: a busy machine starves the sound
// server too, which then delivers in bursts.
constexpr std::int64_t kMixMaxDelayUs = 1500000;
// How long a stop waits for the sound taken before it to arrive, at most.
constexpr int kStopWaitMs = 100;

QString reasonFor(int paError)
{
    switch (paError) {
    case PA_ERR_NOENTITY:
        return QStringLiteral("нет такого источника звука");
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
        return QStringLiteral("звуковой сервер недоступен");
    case PA_ERR_ACCESS:
        return QStringLiteral("нет доступа к источнику звука");
    default:
        return QStringLiteral("источник звука не открылся (%1)").arg(QString::fromUtf8(pa_strerror(paError)));
    }
}

QString lostReason(int paError)
{
    if (paError == PA_ERR_CONNECTIONTERMINATED || paError == PA_ERR_CONNECTIONREFUSED || paError == PA_OK)
        return QStringLiteral("звуковой сервер пропал");
    if (paError == PA_ERR_NOENTITY || paError == PA_ERR_KILLED)
        return QStringLiteral("источник звука отключён");
    return QStringLiteral("источник звука перестал отвечать (%1)").arg(QString::fromUtf8(pa_strerror(paError)));
}

class PulseCapture;

// One record stream of the server and the clock that stamps its sound.
struct Reader {
    Reader(PulseCapture* capture, int sampleRateHz, int mixKey)
        : owner(capture)
        , clock(sampleRateHz)
        , key(mixKey)
    {
    }
    PulseCapture* owner = nullptr;
    pa_stream* stream = nullptr;
    CaptureClock clock;
    int key = 0;
    bool ended = false;
    std::optional<std::int64_t> endUs; // after the last sample delivered
};

// A capture on a PulseAudio main loop thread of its own: one source as it is, or the sound of
// every program that plays on the default output except this process, one monitor stream for
// each of their playback streams, mixed. Everything below `loop` runs on that thread, or
// under its lock.
class PulseCapture final : public AudioCapture {
public:
    PulseCapture(QByteArray sourceName, bool othersOnly, Format f, Sink s)
        : source(std::move(sourceName))
        , others(othersOnly)
        , format(f)
        , sink(std::move(s))
    {
        sampleLayout.format = PA_SAMPLE_FLOAT32LE;
        sampleLayout.rate = uint32_t(format.sampleRateHz);
        sampleLayout.channels = uint8_t(format.channels);
        frameBytes = std::size_t(format.channels) * sizeof(float);
    }

    ~PulseCapture() override
    {
        stop();
        if (loop)
            pa_threaded_mainloop_free(loop);
    }

    // Connects and waits for the source (or the list of programs), at most `timeoutMs`.
    std::optional<QString> start(int timeoutMs)
    {
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return QStringLiteral("не хватило памяти");
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), pulseClientName().constData());
        if (!context)
            return QStringLiteral("не хватило памяти");
        pa_context_set_state_callback(context, &PulseCapture::contextChanged, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
            return reasonFor(pa_context_errno(context));
        if (pa_threaded_mainloop_start(loop) < 0)
            return QStringLiteral("звуковой сервер недоступен");
        std::unique_lock lock(mutex);
        if (!settledChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return settled; })) {
            lock.unlock();
            stop();
            return QStringLiteral("звуковой сервер не ответил");
        }
        if (!refusal.isEmpty()) {
            const QString reason = refusal;
            lock.unlock();
            stop();
            return reason;
        }
        return std::nullopt;
    }

    void stop() override
    {
        if (!loop || stopped)
            return;
        // The sound taken up to this moment is still on its way from the server: it is waited
        // for a little, and goes out before the sink falls silent for good.
        const std::int64_t stopAt = MonotonicClock::nowUs();
        for (int i = 0; i < kStopWaitMs / 5; ++i) {
            pa_threaded_mainloop_lock(loop);
            const bool arrived = hasArrived(stopAt);
            pa_threaded_mainloop_unlock(loop);
            if (arrived)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pa_threaded_mainloop_lock(loop);
        if (mix)
            mix->flush(stopAt);
        stopped = true;
        for (auto& [index, reader] : readers)
            drop(*reader);
        readers.clear();
        if (tick)
            pa_threaded_mainloop_get_api(loop)->time_free(tick);
        tick = nullptr;
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
        }
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        if (context)
            pa_context_unref(context);
        context = nullptr;
    }

    bool hasFailed() const override { return failed.load(); }

    void setFailureHandler(Failed handler) override
    {
        std::unique_lock lock(mutex);
        if (failed) {
            const QString reason = failure;
            lock.unlock();
            if (handler)
                handler(reason);
            return;
        }
        onFailed = std::move(handler);
    }

private:
    // Every stream that delivers has delivered the sound taken up to `atUs`.
    bool hasArrived(std::int64_t atUs) const
    {
        if (failed)
            return true;
        for (const auto& [index, reader] : readers) {
            if (!reader->ended && reader->endUs && *reader->endUs < atUs)
                return false;
        }
        return true;
    }

    void settle(const QString& refused = {})
    {
        {
            std::lock_guard lock(mutex);
            if (settled)
                return;
            settled = true;
            refusal = refused;
        }
        settledChanged.notify_all();
    }

    // The source went away after it was opened: told once.
    void fail(const QString& reason)
    {
        if (stopped)
            return;
        Failed handler;
        {
            std::lock_guard lock(mutex);
            if (!settled) {
                settled = true;
                refusal = reason;
                settledChanged.notify_all();
                return;
            }
            if (failed)
                return;
            failed = true;
            failure = reason;
            handler = std::move(onFailed);
        }
        if (handler)
            handler(reason);
    }

    pa_buffer_attr attributes() const
    {
        pa_buffer_attr a {};
        a.maxlength = uint32_t(std::size_t(format.sampleRateHz) * kBufferMs / 1000 * frameBytes);
        a.fragsize = uint32_t(std::size_t(format.sampleRateHz) * kFragmentMs / 1000 * frameBytes);
        a.tlength = a.prebuf = a.minreq = uint32_t(-1);
        return a;
    }

    static void contextChanged(pa_context* c, void* self)
    {
        auto* capture = static_cast<PulseCapture*>(self);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            capture->connected();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            capture->fail(capture->settledNow() ? lostReason(pa_context_errno(c)) : reasonFor(pa_context_errno(c)));
            break;
        default:
            break;
        }
    }

    bool settledNow()
    {
        std::lock_guard lock(mutex);
        return settled;
    }

    void connected()
    {
        if (!others) {
            auto reader = std::make_unique<Reader>(this, format.sampleRateHz, 0);
            if (!open(*reader, source.isEmpty() ? nullptr : source.constData(), std::nullopt)) {
                settle(reasonFor(pa_context_errno(context)));
                return;
            }
            readers.emplace(0, std::move(reader));
            return;
        }
        mix.emplace(
            format.sampleRateHz, format.channels, MonotonicClock::nowUs(),
            [this](const float* samples, int frames, std::int64_t firstUs) {
                if (!stopped)
                    sink(samples, frames, firstUs);
            },
            kMixMaxDelayUs);
        tick = pa_context_rttime_new(context, pa_rtclock_now() + kMixTickUs, &PulseCapture::ticked, this);
        pa_context_set_subscribe_callback(context, &PulseCapture::changed, this);
        pa_operation_unref(pa_context_subscribe(context,
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr));
        findOutput();
    }

    // Opens `reader`'s stream on `sourceName`; for the sound of one program's playback stream
    // when `sinkInput` is given.
    bool open(Reader& reader, const char* sourceName, std::optional<uint32_t> sinkInput)
    {
        reader.stream = pa_stream_new(context, "recording", &sampleLayout, nullptr);
        if (!reader.stream)
            return false;
        if (sinkInput && pa_stream_set_monitor_stream(reader.stream, *sinkInput) < 0)
            return false;
        pa_stream_set_read_callback(reader.stream, &PulseCapture::readable, &reader);
        pa_stream_set_state_callback(reader.stream, &PulseCapture::streamChanged, this);
        const pa_buffer_attr a = attributes();
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | (sinkInput ? PA_STREAM_DONT_MOVE : 0));
        return pa_stream_connect_record(reader.stream, sourceName, &a, flags) == 0;
    }

    void drop(Reader& reader)
    {
        if (!reader.stream)
            return;
        pa_stream_set_read_callback(reader.stream, nullptr, nullptr);
        pa_stream_set_state_callback(reader.stream, nullptr, nullptr);
        pa_stream_disconnect(reader.stream);
        pa_stream_unref(reader.stream);
        reader.stream = nullptr;
    }

    static void streamChanged(pa_stream* stream, void* self)
    {
        auto* capture = static_cast<PulseCapture*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (!capture->others) {
            if (state == PA_STREAM_READY)
                capture->settle();
            else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
                capture->fail(capture->settledNow() ? lostReason(pa_context_errno(capture->context))
                                                    : reasonFor(pa_context_errno(capture->context)));
            return;
        }
        // A program's stream ended (it stopped playing or moved elsewhere): its part of the mix
        // ends with it, and the stream is let go on the next tick.
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            for (auto& [index, reader] : capture->readers) {
                if (reader->stream == stream && !reader->ended) {
                    reader->ended = true;
                    capture->mix->remove(reader->key);
                }
            }
        }
    }

    static void readable(pa_stream*, std::size_t, void* data)
    {
        auto* reader = static_cast<Reader*>(data);
        reader->owner->read(*reader);
    }

    void read(Reader& reader)
    {
        while (!stopped) {
            const std::size_t waiting = pa_stream_readable_size(reader.stream);
            if (waiting == std::size_t(-1) || waiting == 0)
                return;
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(reader.stream, &data, &bytes) < 0 || bytes == 0)
                return;
            const int frames = int(bytes / frameBytes);
            if (!data) {
                // A hole the server announces stays a hole.
                reader.clock.skip(frames);
            } else if (frames > 0) {
                // The first sample of this piece was taken before everything still waiting.
                const std::int64_t waitingUs
                    = std::int64_t(waiting / frameBytes) * 1000000 / std::int64_t(format.sampleRateHz);
                const std::int64_t firstUs = reader.clock.stamp(frames, MonotonicClock::nowUs() - waitingUs);
                reader.endUs = firstUs + std::int64_t(frames) * 1000000 / format.sampleRateHz;
                const auto* samples = static_cast<const float*>(data);
                if (mix)
                    mix->add(reader.key, samples, frames, firstUs);
                else
                    sink(samples, frames, firstUs);
            }
            pa_stream_drop(reader.stream);
        }
    }

    static void ticked(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self)
    {
        auto* capture = static_cast<PulseCapture*>(self);
        if (capture->stopped)
            return;
        capture->mix->pump(MonotonicClock::nowUs());
        for (auto it = capture->readers.begin(); it != capture->readers.end();) {
            if (it->second->ended) {
                capture->drop(*it->second);
                it = capture->readers.erase(it);
            } else {
                ++it;
            }
        }
        pa_context_rttime_restart(capture->context, event, pa_rtclock_now() + kMixTickUs);
    }

    // The default output, then the programs that play on it.
    void findOutput()
    {
        pa_operation* asked = pa_context_get_server_info(
            context,
            [](pa_context* c, const pa_server_info* info, void* self) {
                auto* capture = static_cast<PulseCapture*>(self);
                if (!info || !info->default_sink_name) {
                    capture->settle(QStringLiteral("нет устройства вывода звука"));
                    return;
                }
                pa_operation* sinkAsked = pa_context_get_sink_info_by_name(
                    c, info->default_sink_name,
                    [](pa_context* c, const pa_sink_info* sinkInfo, int eol, void* self) {
                        auto* capture = static_cast<PulseCapture*>(self);
                        if (eol || !sinkInfo) {
                            if (eol < 0)
                                capture->settle(QStringLiteral("нет устройства вывода звука"));
                            return;
                        }
                        capture->useOutput(c, sinkInfo->index, sinkInfo->monitor_source_name);
                    },
                    capture);
                if (sinkAsked)
                    pa_operation_unref(sinkAsked);
            },
            this);
        if (asked)
            pa_operation_unref(asked);
    }

    void useOutput(pa_context* c, uint32_t index, const char* monitor)
    {
        if (output == index && monitorSource == monitor)
            return;
        // Another default output: the programs on the old one are no longer heard.
        for (auto& [input, reader] : readers) {
            if (!reader->ended) {
                reader->ended = true;
                mix->remove(reader->key);
            }
        }
        output = index;
        monitorSource = monitor ? QByteArray(monitor) : QByteArray();
        pa_operation* listed = pa_context_get_sink_input_info_list(
            c,
            [](pa_context*, const pa_sink_input_info* info, int eol, void* self) {
                auto* capture = static_cast<PulseCapture*>(self);
                if (eol) {
                    capture->settle();
                    return;
                }
                capture->follow(*info);
            },
            this);
        if (listed)
            pa_operation_unref(listed);
        else
            settle(reasonFor(pa_context_errno(c)));
    }

    // Starts recording a program's playback stream when it plays on the output and is not ours;
    // stops when it moved away.
    void follow(const pa_sink_input_info& info)
    {
        const auto known = readers.find(info.index);
        const bool alive = known != readers.end() && !known->second->ended;
        const char* pid = pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID);
        const bool ours = pid && QByteArray(pid).toLongLong() == qint64(getpid());
        const bool wanted = info.sink == output && !ours;
        if (wanted && alive) {
            // A paused program delivers nothing: the mix does not wait for it meanwhile.
            if (info.corked)
                mix->remove(known->second->key);
            else
                mix->expect(known->second->key, MonotonicClock::nowUs());
            return;
        }
        if (wanted == alive)
            return;
        if (!wanted) {
            known->second->ended = true;
            mix->remove(known->second->key);
            return;
        }
        if (known != readers.end()) {
            // An ended stream of the same playback stream still waits to be let go.
            drop(*known->second);
            readers.erase(known);
        }
        auto reader = std::make_unique<Reader>(this, format.sampleRateHz, ++serial);
        if (!open(*reader, monitorSource.constData(), info.index)) {
            drop(*reader);
            return;
        }
        // Its sound from now on is on its way: the mix waits for it.
        if (!info.corked)
            mix->expect(reader->key, MonotonicClock::nowUs());
        readers.emplace(info.index, std::move(reader));
    }

    static void changed(pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* self)
    {
        auto* capture = static_cast<PulseCapture*>(self);
        if (capture->stopped)
            return;
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            capture->findOutput();
            return;
        }
        if (facility != PA_SUBSCRIPTION_EVENT_SINK_INPUT)
            return;
        if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
            const auto known = capture->readers.find(index);
            if (known != capture->readers.end() && !known->second->ended) {
                known->second->ended = true;
                capture->mix->remove(known->second->key);
            }
            return;
        }
        pa_operation* asked = pa_context_get_sink_input_info(
            c, index,
            [](pa_context*, const pa_sink_input_info* info, int eol, void* self) {
                if (!eol && info)
                    static_cast<PulseCapture*>(self)->follow(*info);
            },
            capture);
        if (asked)
            pa_operation_unref(asked);
    }

    const QByteArray source;
    const bool others;
    const Format format;
    const Sink sink;
    pa_sample_spec sampleLayout {};
    std::size_t frameBytes = 0;

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* tick = nullptr;
    std::map<uint32_t, std::unique_ptr<Reader>> readers; // by playback stream; the one source at 0
    std::optional<LiveMix> mix;
    uint32_t output = PA_INVALID_INDEX;
    QByteArray monitorSource;
    int serial = 0;
    bool stopped = false;

    std::mutex mutex;
    std::condition_variable settledChanged;
    bool settled = false;
    QString refusal;
    std::atomic<bool> failed {false};
    QString failure;
    Failed onFailed;
};

} // namespace

QString AudioCapture::systemSound()
{
    return QStringLiteral("@DEFAULT_MONITOR@");
}

Result<std::unique_ptr<AudioCapture>> AudioCapture::open(const QString& source, Format format, Sink sink, int timeoutMs)
{
    auto capture = std::make_unique<PulseCapture>(source.toUtf8(), false, format, std::move(sink));
    if (const auto refused = capture->start(timeoutMs))
        return Failure {*refused};
    return std::unique_ptr<AudioCapture>(std::move(capture));
}

Result<std::unique_ptr<AudioCapture>> AudioCapture::openOthers(Format format, Sink sink, int timeoutMs)
{
    auto capture = std::make_unique<PulseCapture>(QByteArray(), true, format, std::move(sink));
    if (const auto refused = capture->start(timeoutMs))
        return Failure {*refused};
    return std::unique_ptr<AudioCapture>(std::move(capture));
}
