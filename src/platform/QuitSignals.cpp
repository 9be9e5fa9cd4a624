#include "platform/QuitSignals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The self-pipe: the signal handler writes into [0], the main thread reads [1]. A handler may
// only make async-signal-safe calls, so it cannot quit the application itself.
int wakeup[2] = {-1, -1};
QPointer<QSocketNotifier> notifier;

void onQuitSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // Never blocks: with a quit already pending the byte is not needed.
    [[maybe_unused]] const ssize_t sent = ::send(wakeup[0], &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    errno = savedErrno;
}

} // namespace

namespace QuitSignals {

void install()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || notifier)
        return;
    if (wakeup[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeup) != 0) {
        wakeup[0] = wakeup[1] = -1;
        return;
    }

    notifier = new QSocketNotifier(wakeup[1], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char drained[64];
        while (::recv(wakeup[1], drained, sizeof drained, MSG_DONTWAIT) > 0) {}
        QCoreApplication::quit();
    });

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

} // namespace QuitSignals
