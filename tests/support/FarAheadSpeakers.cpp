#include "support/FarAheadSpeakers.h"

#include "support/ChildProcess.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

namespace {

ChildResult pactl(const QStringList& arguments)
{
    return runProgram(QStringLiteral("pactl"), arguments, QProcessEnvironment::systemEnvironment(), 5000);
}

} // namespace

FarAheadSpeakers::FarAheadSpeakers()
{
    previous = QString::fromUtf8(pactl({"get-default-sink"}).out).trimmed();
    const ChildResult loaded = pactl(
        {"load-module", "module-null-sink", "sink_name=" + sinkName(), "sink_properties=device.description=FarAhead"});
    if (loaded.exitCode != 0)
        return;
    module = QString::fromUtf8(loaded.out).trimmed();
    if (pactl({"set-default-sink", sinkName()}).exitCode != 0) {
        pactl({"unload-module", module});
        module.clear();
    }
}

FarAheadSpeakers::~FarAheadSpeakers()
{
    if (module.isEmpty())
        return;
    if (!previous.isEmpty())
        pactl({"set-default-sink", previous});
    pactl({"unload-module", module});
}

std::optional<int> FarAheadSpeakers::aheadMs() const
{
    const QString listed = QString::fromUtf8(pactl({"list", "sinks"}).out);
    const qsizetype at = listed.indexOf(QStringLiteral("Name: ") + sinkName());
    if (at < 0)
        return std::nullopt;
    static const QRegularExpression latency(QStringLiteral("\\n\\s*Latency: (\\d+) usec"));
    const QRegularExpressionMatch found = latency.match(listed, at);
    if (!found.hasMatch())
        return std::nullopt;
    return int(found.captured(1).toLongLong() / 1000);
}

std::optional<int> FarAheadSpeakers::waitForRound(int atLeastMs, int timeoutMs) const
{
    QElapsedTimer watch;
    watch.start();
    std::optional<int> last;
    while (watch.elapsed() < timeoutMs) {
        const std::optional<int> now = aheadMs();
        // The latency falls as the round plays and jumps when the next round is mixed.
        if (now && *now >= atLeastMs && last && *now > *last + 200)
            return now;
        last = now;
        QThread::msleep(5);
    }
    return std::nullopt;
}
