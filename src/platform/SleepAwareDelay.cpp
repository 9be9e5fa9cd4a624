#include "platform/SleepAwareDelay.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

// One pending wait: a CLOCK_BOOTTIME timer descriptor watched from the main event loop. It
// deletes itself once it has fired, or at once when its context is destroyed, so a wait
// never outlives the object it serves.
class BootTimer final : public QObject {
public:
    BootTimer(int fd, QObject* context, std::function<void()> fn)
        : m_fd(fd)
        , m_context(context)
        , m_fn(std::move(fn))
        , m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    {
        m_contextGone = QObject::connect(context, &QObject::destroyed, this, [this] { delete this; });
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { fire(); });
    }

    ~BootTimer() override
    {
        QObject::disconnect(m_contextGone);
        // The notifier must stop watching the descriptor before it is closed.
        delete m_notifier;
        ::close(m_fd);
    }

private:
    void fire()
    {
        std::uint64_t expirations = 0;
        if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations)
            return; // not expired yet (EAGAIN) or interrupted: the notifier reports it again
        m_notifier->setEnabled(false);
        QObject::disconnect(m_contextGone);
        const QPointer<QObject> context = m_context;
        const std::function<void()> fn = std::move(m_fn);
        // `fn` may destroy the context or spin an event loop; this wait is finished either way.
        deleteLater();
        if (context)
            fn();
    }

    int m_fd;
    QPointer<QObject> m_context;
    std::function<void()> m_fn;
    QSocketNotifier* m_notifier;
    QMetaObject::Connection m_contextGone;
};

class BootClock final : public SleepAwareDelay::Clock {
public:
    void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) override
    {
        const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd < 0) {
            // Without timer descriptors (a restricted sandbox) a suspend-blind wait still
            // beats never running `fn`.
            QTimer::singleShot(delay, context, std::move(fn));
            return;
        }
        // An all-zero value would disarm the timer, so a due wait expires after 1 ns instead.
        const auto ns = std::max<std::int64_t>(std::chrono::nanoseconds(delay).count(), 1);
        itimerspec due {};
        due.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        due.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        if (::timerfd_settime(fd, 0, &due, nullptr) != 0) {
            ::close(fd);
            QTimer::singleShot(delay, context, std::move(fn));
            return;
        }
        new BootTimer(fd, context, std::move(fn));
    }
};

BootClock gBootClock;
SleepAwareDelay::Clock* gClock = &gBootClock;

} // namespace

namespace SleepAwareDelay {

void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn)
{
    Q_ASSERT(context);
    if (!context)
        return;
    gClock->schedule(delay, context, std::move(fn));
}

void setClock(Clock* clock)
{
    gClock = clock ? clock : &gBootClock;
}

} // namespace SleepAwareDelay
