// The microphones and the system's default input as the sound server has them: the sources that
// monitor no output, and the source that `pactl info` calls the default, which the user sets in
// the sound settings. Qt's device list serves only until the server's first answer: it may name
// another source, or none, as the default, and Qt 6.4 gives up on a server that was away for more
// than a few seconds, so a microphone plugged in after that would never be listed.
//
// One connection to the server on a thread of its own keeps the answers. The thread sleeps in the
// server's socket and asks again only when the server tells of a change of its own settings (the
// default) or of a source (one added, removed or changed); the main thread reads the kept answers
// and never waits for the server.
#include "platform/AudioInputs.h"

#include "platform/pulse/PulseClientName.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMetaObject>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/subscribe.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// A source that monitors no output, under its name for people (else its own name).
std::optional<AudioInput> microphone(const pa_source_info& info)
{
    // The monitor of an output carries the computer's own sound, not a microphone.
    if (info.monitor_of_sink != PA_INVALID_INDEX)
        return std::nullopt;
    const QString id = QString::fromUtf8(info.name);
    const QString description = info.description ? QString::fromUtf8(info.description) : QString();
    return AudioInput {id, description.isEmpty() ? id : description};
}

class SourceWatch {
public:
    static SourceWatch& shared()
    {
        static SourceWatch watch;
        return watch;
    }
    ~SourceWatch() { stop(); }

    // The kept default. Main thread, as the two below.
    std::optional<AudioInput> defaultInput()
    {
        std::lock_guard lock(mutex);
        wake();
        return kept;
    }
    // The kept microphones; none until the first answer is in.
    std::optional<QList<AudioInput>> inputs()
    {
        std::lock_guard lock(mutex);
        wake();
        if (!inputsKnown)
            return std::nullopt;
        return keptInputs;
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

    // Starts the thread on the first call, and a new connection when the last one was lost or
    // never made. Under the lock.
    void wake()
    {
        if (!stopping && !thread.joinable()) {
            client = pulseClientName();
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
    }

    void run()
    {
        pa_mainloop* own = pa_mainloop_new();
        if (!own) {
            publishNone();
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
        listing = false;
        sources.clear();
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        publishNone();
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
            self->list();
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
        // A source changes state each time a stream opens or closes on it; for the default, only
        // the default's own changes (its name for people) and sources coming and going count.
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER
            || (facility == PA_SUBSCRIPTION_EVENT_SOURCE
                && (kind != PA_SUBSCRIPTION_EVENT_CHANGE || index == self->defaultIndex)))
            self->ask();
        if (facility != PA_SUBSCRIPTION_EVENT_SOURCE)
            return;
        if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
            self->sources.erase(index);
            self->publishInputs();
        } else {
            self->askSource(index);
        }
    }

    // Every source. The events heard before the answer are in it; those after it come later, as
    // do the answers to what they ask (the server answers in order).
    void list()
    {
        listing = true;
        gathered.clear();
        if (pa_operation* asked = pa_context_get_source_info_list(context, &SourceWatch::listAnswered, this))
            pa_operation_unref(asked);
        else
            listing = false; // the context is failing; its state callback follows
    }

    static void listAnswered(pa_context*, const pa_source_info* info, int eol, void* data)
    {
        auto* self = static_cast<SourceWatch*>(data);
        if (eol < 0) {
            self->listing = false; // the context is failing; its state callback follows
            return;
        }
        if (eol > 0) {
            self->listing = false;
            self->sources = std::move(self->gathered);
            self->gathered.clear();
            self->publishInputs();
            return;
        }
        if (info) {
            if (std::optional<AudioInput> input = microphone(*info))
                self->gathered[info->index] = std::move(*input);
        }
    }

    // One source that came or changed (its name for people, or whatever else: the list tells
    // only when it is another).
    void askSource(uint32_t index)
    {
        if (pa_operation* asked = pa_context_get_source_info_by_index(context, index, &SourceWatch::sourceHeard, this))
            pa_operation_unref(asked);
    }

    static void sourceHeard(pa_context*, const pa_source_info* info, int eol, void* data)
    {
        auto* self = static_cast<SourceWatch*>(data);
        // A source gone before the answer answers with an error; its removal is told apart.
        if (eol != 0) {
            self->publishInputs();
            return;
        }
        if (!info)
            return;
        if (std::optional<AudioInput> input = microphone(*info))
            self->sources[info->index] = std::move(*input);
        else
            self->sources.erase(info->index);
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
        self->pending = microphone(*info);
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
        publishDefault();
    }

    // Each of the three keeps its answer and tells the main thread when it is new.
    void publishDefault()
    {
        bool changed = false;
        {
            std::lock_guard lock(mutex);
            changed = !isKnown || kept != pending;
            kept = pending;
            isKnown = true;
        }
        if (changed)
            tell();
    }

    // The sources as last heard, but while the whole list is asked for: they are then older than
    // the answer on its way.
    void publishInputs()
    {
        if (listing)
            return;
        QList<AudioInput> now;
        for (const auto& [index, input] : sources)
            now << input;
        bool changed = false;
        {
            std::lock_guard lock(mutex);
            changed = !inputsKnown || keptInputs != now;
            keptInputs = std::move(now);
            inputsKnown = true;
        }
        if (changed)
            tell();
    }

    // No server: no default, no microphone, and the next ask tries again.
    void publishNone()
    {
        bool changed = false;
        {
            std::lock_guard lock(mutex);
            changed = !isKnown || kept || !inputsKnown || !keptInputs.isEmpty();
            kept.reset();
            isKnown = true;
            keptInputs.clear();
            inputsKnown = true;
            linked = false;
        }
        if (changed)
            tell();
    }

    // Changes heard before the main thread was told (the default and the list, on connecting)
    // are told once.
    void tell()
    {
        if (telling.exchange(true))
            return;
        AudioInputs::InputsWatch* watch = &AudioInputs::inputsWatch();
        QMetaObject::invokeMethod(
            watch,
            [this, watch] {
                telling = false;
                Q_EMIT watch->changed();
            },
            Qt::QueuedConnection);
    }

    std::mutex mutex;
    std::optional<AudioInput> kept;
    bool isKnown = false;
    QList<AudioInput> keptInputs;
    bool inputsKnown = false;
    bool linked = false;    // a connection is up or being made
    bool wantsLink = false; // the main thread asks the thread to connect
    bool stopping = false;
    std::atomic<bool> telling = false; // a change is on its way to the main thread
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
    std::map<uint32_t, AudioInput> sources; // the microphones by the server's index, in its order
    std::map<uint32_t, AudioInput> gathered;
    bool listing = false;
};

} // namespace

namespace AudioInputs {

QList<AudioInput> all()
{
    // The notifier lives on the main thread and outlasts the watch.
    inputsWatch();
    if (std::optional<QList<AudioInput>> kept = SourceWatch::shared().inputs())
        return *kept;
    // Qt's list is right at start-up, when nothing has been lost yet.
    QList<AudioInput> inputs;
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
        if (!device.isNull() && !device.id().endsWith(".monitor"))
            inputs << AudioInput {QString::fromUtf8(device.id()), device.description()};
    }
    return inputs;
}

std::optional<AudioInput> systemDefault()
{
    inputsWatch();
    return SourceWatch::shared().defaultInput();
}

bool isDefaultKnown()
{
    return SourceWatch::shared().known();
}

} // namespace AudioInputs
