#include "support/EventWait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

bool waitForEvents(const std::function<bool()>& condition, int timeoutMs, const std::function<void()>& idle)
{
    if (condition())
        return true;
    QEventLoop loop;
    const QDeadlineTimer deadline(timeoutMs);
    // A zero-interval timer fires whenever the event queue is empty.
    QTimer check;
    check.setInterval(0);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition() || deadline.hasExpired()) {
            loop.quit();
            return;
        }
        if (idle)
            idle();
    });
    check.start();
    loop.exec();
    return condition();
}
