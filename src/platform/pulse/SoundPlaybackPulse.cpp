#include "platform/SoundPlayback.h"

#include "platform/pulse/PulseClientName.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <chrono>
#include <optional>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Rounds of the connection's work taken in at most in one go: a server that keeps talking
// never holds the caller.
constexpr int mostRounds = 64;

QString refusal(int paError)
{
    switch (paError) {
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_INVALIDSERVER:
        return QStringLiteral("звуковой сервер недоступен");
    case PA_ERR_NOENTITY:
        return QStringLiteral("нет устройства вывода звука");
    case PA_ERR_ACCESS:
        return QStringLiteral("нет доступа к выводу звука");
    default:
        return QStringLiteral("вывод звука не открылся (%1)").arg(QString::fromUtf8(pa_strerror(paError)));
    }
}

// A stream on a main loop that only runs inside the calls of its owner's thread.
class PulsePlayback final : public SoundPlayback {
public:
    ~PulsePlayback() override
    {
        if (stream) {
            pa_stream_set_underflow_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_mainloop_free(loop);
    }

    std::optional<QString> start(const Format& format, int timeoutMs)
    {
        loop = pa_mainloop_new();
        if (!loop)
            return QStringLiteral("не хватило памяти");
        context = pa_context_new(pa_mainloop_get_api(loop), pulseClientName().constData());
        if (!context)
            return QStringLiteral("не хватило памяти");
        // A server that is away is not started in its place: the user's session owns it.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return refusal(pa_context_errno(context));
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        if (std::optional<QString> refused = waitUntil(deadline, [this] { return contextReady(); }))
            return refused;

        pa_sample_spec layout {};
        layout.format = PA_SAMPLE_FLOAT32LE;
        layout.rate = uint32_t(format.sampleRateHz);
        layout.channels = uint8_t(format.channels);
        frameBytes = qint64(format.channels) * qint64(sizeof(float));
        stream = pa_stream_new(context, format.name, &layout, nullptr);
        if (!stream)
            return refusal(pa_context_errno(context));
        pa_stream_set_underflow_callback(stream, &PulsePlayback::ranDry, this);
        // The server holds `bufferUs` of the stream; the device's own latency is its own. The
        // stream starts once that much is in, and after running dry once it has it again.
        pa_buffer_attr attributes {};
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(format.bufferUs), &layout));
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(-1);
        if (pa_stream_connect_playback(stream, nullptr, &attributes, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
            return refusal(pa_context_errno(context));
        if (std::optional<QString> refused = waitUntil(deadline, [this] { return streamReady(); }))
            return refused;
        const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream);
        buffer = granted ? qint64(granted->tlength) / frameBytes : 0;
        return std::nullopt;
    }

    bool update() override
    {
        serve();
        return alive();
    }

    qint64 bufferFrames() const override { return buffer; }

    qint64 writableFrames() const override
    {
        const size_t room = pa_stream_writable_size(stream);
        return room == size_t(-1) ? 0 : qint64(room) / frameBytes;
    }

    bool write(const float* interleaved, qint64 frames) override
    {
        if (pa_stream_write(stream, interleaved, size_t(frames * frameBytes), nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return false;
        serve(); // on its way to the server now, not at the next call
        return true;
    }

    int takeUnderflows() override { return std::exchange(underflows, 0); }

private:
    // What the connection has to do now, without waiting.
    void serve()
    {
        for (int round = 0; round < mostRounds && pa_mainloop_iterate(loop, 0, nullptr) > 0; ++round) {}
    }

    bool alive() const
    {
        return pa_context_get_state(context) == PA_CONTEXT_READY && pa_stream_get_state(stream) == PA_STREAM_READY;
    }

    // Empty while under way; true once ready, false when it never will be.
    std::optional<bool> contextReady() const
    {
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            return true;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            return false;
        default:
            return std::nullopt;
        }
    }

    std::optional<bool> streamReady() const
    {
        if (contextReady() == false)
            return false;
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            return true;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            return false;
        default:
            return std::nullopt;
        }
    }

    // Runs the connection until `state` tells ready (empty result) or failed (the reason), or
    // the deadline passes.
    template <class State>
    std::optional<QString> waitUntil(Clock::time_point deadline, State state)
    {
        while (true) {
            if (const std::optional<bool> settled = state()) {
                if (*settled)
                    return std::nullopt;
                return refusal(pa_context_errno(context));
            }
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return QStringLiteral("звуковой сервер не ответил");
            if (pa_mainloop_prepare(loop, int(left.count())) < 0 || pa_mainloop_poll(loop) < 0
                || pa_mainloop_dispatch(loop) < 0)
                return QStringLiteral("звуковой сервер недоступен");
        }
    }

    static void ranDry(pa_stream*, void* self) { ++static_cast<PulsePlayback*>(self)->underflows; }

    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    qint64 frameBytes = 8;
    qint64 buffer = 0;
    int underflows = 0;
};

} // namespace

Result<std::unique_ptr<SoundPlayback>> SoundPlayback::open(Format format, int timeoutMs)
{
    auto playback = std::make_unique<PulsePlayback>();
    if (std::optional<QString> refused = playback->start(format, timeoutMs))
        return Failure {*refused};
    return std::unique_ptr<SoundPlayback>(std::move(playback));
}
