/*
 * Builds and launches the shell script that swaps a staged folder into the install's place.
 * start() pairs text() with its positional parameters, so the two must change together.
 */
#include "update/SwapScript.h"

#include "platform/DetachedProcess.h"
#include "update/Staging.h"

namespace SwapScript {

QString text()
{
    // `mv -T` treats the target as the name itself, so a folder already there is not moved into.
    return QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.3; done\n"
                          "lock=\"${2%/*}/.Quobix-update.lock\"\n"
                          "while :; do exec 9>>\"$lock\" && flock 9 || exit 1; "
                          "[ \"$lock\" -ef /dev/fd/9 ] && break; done\n"
                          "rm -rf \"$4\"\n"
                          "if [ -d \"$3\" ] && mv -T \"$2\" \"$4\" && mv -T \"$3\" \"$2\"; then rm -rf \"$4\"; "
                          "else [ -d \"$2\" ] || mv -T \"$4\" \"$2\"; fi\n"
                          "rm -f \"$lock\"; exec 9>&-\n"
                          "[ \"$5\" = 1 ] && setsid -f \"$2/bin/quobix\" </dev/null >/dev/null 2>&1\n"
                          "exit 0");
}

std::optional<qint64> start(qint64 pid, const QString& install, bool relaunch)
{
    // sh takes the first argument after the script as $0, so the name must come before the process
    // id, or $1 to $5 would shift.
    return DetachedProcess::start(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), text(), QLatin1String(name), QString::number(pid), install, Staging::stagedPath(install),
            Staging::oldPath(install), relaunch ? QStringLiteral("1") : QStringLiteral("0")});
}

} // namespace SwapScript
