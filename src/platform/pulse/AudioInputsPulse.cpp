// The system's default input as the sound server has it: the source that `pactl info` calls the
// default, which the user sets in the sound settings. Qt's device list is not asked: it may name
// another source, or none, as the default.
//
// One connection to the server on a thread of its own keeps the answer. The thread sleeps in the
// server's socket and asks again only when the server tells of a change of its own settings (the
// default) or of a source (one added or removed, the default one renamed); the main thread reads
// the kept answer and never waits for the server.
#include "platform/AudioInputs.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/subscribe.h>

#include <mutex>
#include <optional>
#include <thread>

namespace {

class SourceWatch {
public:
    static SourceWatch& shared()
    {
        static SourceWatch watch;
        return watch;
    }
    ~SourceWatch() { stop(); }

    // The kept answer. Starts the thread on the first call, and a new connection when the last
    // one was lost or never made. Main thread.
    std::optional<AudioInput> answer()
    {
        std::lock_guard lock(mutex);
        if (!stopping && !thread.joinable()) {
            const QByteArray name = QCoreApplication::applicationName().toUtf8();
            client = name.isEmpty() ? QByteArrayLiteral("Quobix") : name;
            thread = std::thread([this] { run(); });
            // The thread ends with the application object, before the statics go.
            qAddPostRoutine([] { SourceWatch::shared().stop(); });
        }
        if (!linked && !stopping) {
            linked = true;
            isKnown = false;
            wantsLink = true;
            if (loop)
                pa_mainloop_wakeup(loop);
        }
        return kept;
    }
    bool known()
    {
        std::lock_guard lock(mutex);
        return isKnown;
    }
    void stop()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            if (loop)
                pa_mainloop_wakeup(loop);
        }
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
    }

private:
    SourceWatch() = default;

    void run()
    {
        pa_mainloop* own = pa_mainloop_new();
        if (!own) {
            publish(std::nullopt, false);
            return;
        }
        {
            std::lock_guard lock(mutex);
            loop = own;
        }
        for (;;) {
            bool connectNow = false;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    break;
                connectNow = wantsLink;
                wantsLink = false;
            }
            if (connectNow && !context)
                connect();
            if (lost)
                drop();
            // Sleeps until the server says something or the main thread wakes the loop.
            if (!lost && pa_mainloop_iterate(own, 1, nullptr) < 0)
                break;
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        {
            std::lock_guard lock(mutex);
            loop = nullptr;
        }
        pa_mainloop_free(own);
    }

    void connect()
    {
        context = pa_context_new(pa_mainloop_get_api(loop), client.constData());
        if (!context) {
            lost = true;
            return;
        }
        pa_context_set_state_callback(context, &SourceWatch::stateChanged, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            lost = true;
    }

    // The connection failed or ended: no server, no microphone, until an ask tries again.
    void drop()
    {
        lost = false;
        asking = false;
        askAgain = false;
        defaultIndex = PA_INVALID_INDEX;
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        publish(std::nullopt, false);
    }

    static void stateChanged(pa_context* c, void* data)
    {
        auto* self = static_cast<SourceWatch*>(data);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY: {
            pa_context_set_subscribe_callback(c, &SourceWatch::serverChanged, self);
            const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE);
            if (pa_operation* subscribing = pa_context_subscribe(c, mask, nullptr, nullptr))
                pa_operation_unref(subscribing);
            self->ask();
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // Let go of outside the context's own callback.
            self->lost = true;
            break;
        default:
            break;
        }
    }

    static void serverChanged(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* data)
    {
        auto* self = static_cast<SourceWatch*>(data);
        const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        // A source changes state each time a stream opens or closes on it; only the default's
        // own changes (its name for people) and sources coming and going count.
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER
            || (facility == PA_SUBSCRIPTION_EVENT_SOURCE
                && (kind != PA_SUBSCRIPTION_EVENT_CHANGE || index == self->defaultIndex)))
            self->ask();
    }

    // The server's default source, then that source; a change heard meanwhile asks once more.
    void ask()
    {
        if (asking) {
            askAgain = true;
            return;
        }
        asking = true;
        pending.reset();
        pendingIndex = PA_INVALID_INDEX;
        if (pa_operation* asked = pa_context_get_server_info(context, &SourceWatch::serverAnswered, this))
            pa_operation_unref(asked);
        else
            asking = false; // the context is failing; its state callback follows
    }

    static void serverAnswered(pa_context* c, const pa_server_info* info, void* data)
    {
        auto* self = static_cast<SourceWatch*>(data);
        if (!info || !info->default_source_name || !*info->default_source_name) {
            self->answered();
            return;
        }
        if (pa_operation* asked
            = pa_context_get_source_info_by_name(c, info->default_source_name, &SourceWatch::sourceAnswered, self))
            pa_operation_unref(asked);
        else
            self->asking = false;
    }

    static void sourceAnswered(pa_context*, const pa_source_info* info, int eol, void* data)
    {
        auto* self = static_cast<SourceWatch*>(data);
        if (eol != 0) {
            self->answered();
            return;
        }
        if (!info)
            return;
        self->pendingIndex = info->index;
        // The monitor of an output carries the computer's own sound, not a microphone.
        if (info->monitor_of_sink == PA_INVALID_INDEX) {
            const QString id = QString::fromUtf8(info->name);
            const QString description = info->description ? QString::fromUtf8(info->description) : QString();
            self->pending = AudioInput {id, description.isEmpty() ? id : description};
        }
    }

    void answered()
    {
        asking = false;
        defaultIndex = pendingIndex;
        if (askAgain) {
            askAgain = false;
            ask();
            return;
        }
        publish(pending, true);
    }

    // Keeps the answer and tells the main thread when it is new.
    void publish(std::optional<AudioInput> input, bool stillLinked)
    {
        bool changed = false;
        {
            std::lock_guard lock(mutex);
            changed = !isKnown || kept != input;
            kept = std::move(input);
            isKnown = true;
            linked = stillLinked;
        }
        if (!changed)
            return;
        AudioInputs::DefaultWatch* watch = &AudioInputs::defaultWatch();
        QMetaObject::invokeMethod(
            watch, [watch] { Q_EMIT watch->changed(); }, Qt::QueuedConnection);
    }

    std::mutex mutex;
    std::optional<AudioInput> kept;
    bool isKnown = false;
    bool linked = false;    // a connection is up or being made
    bool wantsLink = false; // the main thread asks the thread to connect
    bool stopping = false;
    pa_mainloop* loop = nullptr;
    QByteArray client;
    std::thread thread;

    // The thread's own.
    pa_context* context = nullptr;
    bool lost = false;
    bool asking = false;
    bool askAgain = false;
    uint32_t defaultIndex = PA_INVALID_INDEX;
    std::optional<AudioInput> pending;
    uint32_t pendingIndex = PA_INVALID_INDEX;
};

} // namespace

namespace AudioInputs {

std::optional<AudioInput> systemDefault()
{
    // The notifier lives on the main thread and outlasts the watch.
    defaultWatch();
    return SourceWatch::shared().answer();
}

bool isDefaultKnown()
{
    return SourceWatch::shared().known();
}

} // namespace AudioInputs
