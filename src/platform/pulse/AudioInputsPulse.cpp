// The system's default input as the sound server has it now: the source that `pactl info` calls
// the default, which the user sets in the sound settings. Qt's device list is not asked: it may
// name another source, or none, as the default.
#include "platform/AudioInputs.h"

#include <QCoreApplication>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <chrono>
#include <optional>

namespace {

// The server answers in a few milliseconds; one that does not answer in this long is taken as
// absent, so the caller (the main thread) never hangs on it.
constexpr auto kAnswerWithin = std::chrono::milliseconds(1500);

// One short conversation with the server on a main loop of its own, run on the caller's thread.
class ServerAsk {
public:
    ServerAsk()
        : loop(pa_mainloop_new())
    {
        if (!loop)
            return;
        const QByteArray client = QCoreApplication::applicationName().toUtf8();
        context = pa_context_new(pa_mainloop_get_api(loop), client.isEmpty() ? "Quobix" : client.constData());
        if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            pa_context_unref(context);
            context = nullptr;
        }
    }
    ~ServerAsk()
    {
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_mainloop_free(loop);
    }
    ServerAsk(const ServerAsk&) = delete;
    ServerAsk& operator=(const ServerAsk&) = delete;

    // Runs the loop until `done` holds, the connection fails or the time is up.
    template <class Done>
    bool runUntil(Done done)
    {
        if (!context)
            return false;
        while (!done()) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            if (pa_mainloop_prepare(loop, int(left.count())) < 0 || pa_mainloop_poll(loop) < 0
                || pa_mainloop_dispatch(loop) < 0)
                return false;
        }
        return true;
    }
    bool ready()
    {
        return runUntil([this] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
    }

    pa_context* context = nullptr;

private:
    using Clock = std::chrono::steady_clock;
    pa_mainloop* loop = nullptr;
    const Clock::time_point deadline = Clock::now() + kAnswerWithin;
};

struct SourceAnswer {
    bool done = false;
    std::optional<AudioInput> input;
};

} // namespace

namespace AudioInputs {

std::optional<AudioInput> systemDefault()
{
    ServerAsk ask;
    if (!ask.ready())
        return std::nullopt;

    struct {
        bool done = false;
        QByteArray name;
    } server;
    pa_operation* asked = pa_context_get_server_info(
        ask.context,
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* answer = static_cast<decltype(server)*>(data);
            if (info && info->default_source_name)
                answer->name = info->default_source_name;
            answer->done = true;
        },
        &server);
    if (!asked)
        return std::nullopt;
    const bool answered = ask.runUntil([&] { return server.done; });
    pa_operation_unref(asked);
    if (!answered || server.name.isEmpty())
        return std::nullopt;

    SourceAnswer source;
    asked = pa_context_get_source_info_by_name(
        ask.context, server.name.constData(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* answer = static_cast<SourceAnswer*>(data);
            if (eol != 0) {
                answer->done = true;
                return;
            }
            // The monitor of an output carries the computer's own sound, not a microphone.
            if (info && info->monitor_of_sink == PA_INVALID_INDEX) {
                const QString id = QString::fromUtf8(info->name);
                const QString description = info->description ? QString::fromUtf8(info->description) : QString();
                answer->input = AudioInput {id, description.isEmpty() ? id : description};
            }
        },
        &source);
    if (!asked)
        return std::nullopt;
    const bool listed = ask.runUntil([&] { return source.done; });
    pa_operation_unref(asked);
    if (!listed)
        return std::nullopt;
    return source.input;
}

} // namespace AudioInputs
